// clDialogChannelBalance: the level and distance of eight speakers, edited
// in a "speakers" element; level changes and the test tone reach the engine
// (pTarvanelEngine, when there is one) while the dialog is open.
#pragma once

#include <QDialog>

#include "ui_dialogChannelBalance.h"

class QDoubleSpinBox;
class QSlider;
class clXmlElement;

class clDialogChannelBalance : public QDialog, public Ui::dialogChannelBalance
{
    Q_OBJECT

public:
    static constexpr int Channels = 8;

    // Keeps XESpeakers (not owned; it outlives the dialog). The form is
    // built by realize(), not here.
    clDialogChannelBalance(QWidget *pParent, clXmlElement *XESpeakers);

    // Builds the form, shows the "enabled" switch and each "speaker" child
    // (channel, level, distance) of the element, then connects the slots.
    // The first unreadable value is logged ('!') and ends the reading; the
    // dialog still opens.
    void realize();

    // Working levels in dB by channel: what the engine was last sent.
    double levels[Channels] = {};

protected Q_SLOTS:
    // The slider of iChannel moved: its level goes to the spin box (whose
    // own handler runs first) and the levels to the engine.
    void sliderChanged(int iChannel);
    // The level spin box of iChannel changed: the slider follows without
    // reacting, and the levels go to the engine.
    void valueChanged(int iChannel);
    // The test tone's check state: partly ticked plays the rotating noise,
    // ticked the noise on all channels (each followed by the levels),
    // cleared stops the engine. Failures are logged ('!').
    void stateChanged(int iState);
    // Replaces the element's content with "enabled" and eight "speaker"
    // children from the controls. Failures are logged ('!').
    void accepted();

private:
    void fillFromElement();
    static void sendLevels(const double *dpLevels);

    clXmlElement *element;
    QSlider *sliders[Channels] = {};
    QDoubleSpinBox *levelBoxes[Channels] = {};
    QDoubleSpinBox *distanceBoxes[Channels] = {};
};
