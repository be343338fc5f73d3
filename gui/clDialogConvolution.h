// clDialogConvolution: the convolution dialog, editing the "convolution"
// element (switches, engine, gain compensation and one impulse-response entry
// for each of the first eight channels) and estimating the gain of each
// impulse-response file the user picks.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "ui_dialogConvolution.h"

class QLineEdit;
class QSettings;
class clXmlElement;

class clDialogConvolution : public QDialog, public Ui::dialogConvolution
{
    Q_OBJECT

public:
    // Channels with a line edit of their own.
    static constexpr int Channels = 8;

    // Keeps XEConvolution (not owned; it outlives the dialog); the form is
    // built by realize().
    clDialogConvolution(QWidget *pParent, clXmlElement *XEConvolution);

    // Builds the form and fills it from the element; a failure while reading
    // is logged ('!') and ends the reading. Then wires the buttons and opens
    // the "ConvolutionDialog" group of the Qt settings.
    void realize();
    // Opens strPath as a WAVE or AIFF file and shows the gain of its taps at
    // 0 Hz in lineEditIRgain; a file of several channels or of an unknown
    // sample size gets a warning box instead. Never throws: a failure is
    // logged ('#') and leaves the gain text as it was.
    void checkWaveFile(const QString &strPath);

protected Q_SLOTS:
    // Lets the user pick impulse files for channel iChannel, checks each and
    // puts them, joined by ",", into the channel's line edit.
    void clickedBrowse(int iChannel);
    // Replaces the element's content by the form: switches, engine, gain
    // compensation and exactly eight "impulse" children. Never throws: a
    // failure is logged '!' and ends the write-back where it happened.
    void accepted();

private:
    void fillFromElement();

    clXmlElement *XEConv;
    std::array<QLineEdit *, Channels> ChannelEdits{};
    QSettings *pSettings = nullptr;  // child of the dialog
};
