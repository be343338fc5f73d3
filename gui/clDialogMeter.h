// clDialogMeter: the level meter tool window beside the main window, one
// column of peak and RMS bars with the held maximum per output channel, and a
// summary of the largest levels. It only draws the status copies it is given.
#pragma once

#include <QBrush>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QPen>
#include <cstdint>

#include "engine/clEngineStatus.h"
#include "ui_dialogMeter.h"

class QLabel;
class QPixmap;
class QSettings;

class clDialogMeter : public QDialog, public Ui::dialogMeter
{
    Q_OBJECT

public:
    // One column per channel, uiChannelCount limited to the status record's
    // ENGINE_CHANNELS meter slots. Opens the Qt settings group "MeterDialog".
    clDialogMeter(uint32_t uiChannelCount, QWidget *pParent = nullptr, Qt::WindowFlags Flags = {});
    // Deletes the channel pixmaps.
    ~clDialogMeter() override;

    // Repaints every column from Status (a column whose label changed size
    // gets a new pixmap first); in the playing state also the summary text.
    void updateLevels(const clEngineStatus &Status);

protected:
    // Stores the geometry under "geometry", then closes.
    void closeEvent(QCloseEvent *pEvent) override;
    // Narrows the columns when the row is wider than the primary screen,
    // then places the window beside its parent, or in the primary screen's
    // bottom-right corner when it would not fit on that screen there.
    void showEvent(QShowEvent *pEvent) override;

private:
    // Narrower columns, and gaps of one pixel between them, when 64-pixel
    // columns would make the window wider than iMaxWidth.
    void fitColumns(int iMaxWidth);
    void paintColumn(QPixmap &Pixmap, const double (&dLevels)[3]) const;

    uint32_t uiChannels;
    QSettings *pStore;
    QBrush brushBackground, brushPeak, brushRms;
    QPen penScale, penMaxPeak;
    QFont fontScale;
    QList<QPixmap *> Pixmaps;  // owned, one per channel
    QList<QLabel *> Labels;    // children of the dialog
};
