// clDialogMatrix: the matrix pipeline dialog. Edits the "matrix" element of
// the "engine" element in place: one pipeline per channel (source, gain,
// process, mix channel), the matrix switches, the cross-feed and loudness
// plug-ins, and the named "matrix_profile" copies under "engine"; plots a
// row's response through the engine and picks filter files into a row.
#pragma once

#include <QDialog>

#include "ui_dialogMatrix.h"

class QSettings;
class QTarvanelEngine;
class clXmlElement;

namespace QtCharts
{
class QChart;
class QLogValueAxis;
class QValueAxis;
}  // namespace QtCharts

class clDialogMatrix : public QDialog, public Ui::dialogMatrix
{
    Q_OBJECT

public:
    // Edits XEMatrix (a child of XEEngine); pEngine (may be null) serves only
    // the plots. Nothing is owned; the form is built by realize().
    clDialogMatrix(QWidget *pParent, clXmlElement &XEEngine, clXmlElement &XEMatrix, QTarvanelEngine *pEngine);
    ~clDialogMatrix() override;

    // Builds the form and both tables, the settings store and the
    // connections, lists the profiles and fills the form from the matrix
    // element. Never throws; a failure is logged ('!') and ends that reading.
    void realize();
    // Fills the form from an element laid out like "matrix"; stops at the
    // first value its parsers refuse (logged '!'). Never throws.
    void updateTable(clXmlElement &Element);
    // Clears Element and writes the whole form into it (128 pipelines and
    // both plug-ins, no "enabled"). Never throws; a failure is logged ('!')
    // and leaves what was written before it.
    void updateConfig(clXmlElement &Element);

public Q_SLOTS:
    // Loads, saves or deletes the profile named by comboBoxProfile's text.
    void loadClicked(bool bChecked = false);
    void saveClicked(bool bChecked = false);
    void deleteClicked(bool bChecked = false);
    // Plots row iRow's response (as the form stands) in the plot window.
    void plotClicked(int iRow);
    // The plot window closed: the next plot builds a new one.
    void chartFinished(int iResult);
    // Appends chosen filter files to row iRow's process text.
    void browseClicked(int iRow);
    // OK: the form into the matrix element, then its "enabled".
    void accepted();

private:
    void buildMatrixTable();
    void buildPostProcessTable();
    void readDocument();
    void fillFromElement(clXmlElement &Element);
    void writeElement(clXmlElement &Element);
    void buildPlotWindow();
    void addResponse(int iRow, clXmlElement &Matrix);

    clXmlElement &XEEngine;
    clXmlElement &XEMatrix;
    QTarvanelEngine *pEngine;
    QSettings *pSettings = nullptr;

    QDialog *pPlotWindow = nullptr;
    QtCharts::QChart *pChartLevel = nullptr;
    QtCharts::QLogValueAxis *pAxisLevelHz = nullptr;
    QtCharts::QValueAxis *pAxisLevel = nullptr;
    QtCharts::QChart *pChartPhase = nullptr;
    QtCharts::QLogValueAxis *pAxisPhaseHz = nullptr;
    QtCharts::QValueAxis *pAxisPhase = nullptr;

    friend class clDialogMatrixTestPeer;
};
