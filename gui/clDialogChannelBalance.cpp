// The channel balance dialog: form, filling from the "speakers" element,
// the live level and test-tone commands, and the write-back.
#include "gui/clDialogChannelBalance.h"

#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/LoggedSlot.h"
#include "gui/ShellValues.h"
#include "system/clXmlElement.h"

namespace
{

// At half a decibel per step, 40 positions cover 0 down to -20 dB.
constexpr int SliderPositions = 40;

// The slider position of a level: level x (-2) truncated toward zero, kept
// within the slider's range (also for levels no int holds, and NaN).
int sliderPosition(double dLevelDb)
{
    // Truncation drops what lies between the steps: -3.7 dB gives 7.4 and so position 7.
    const double dPosition = std::trunc(dLevelDb * -2.0);
    // Written as a negated test so that NaN, which fails every comparison, ends at 0 together with
    // the levels above 0 dB.
    if (!(dPosition > 0.0))
        return 0;
    // The bound is checked before the cast, because converting a double that no int can hold is
    // undefined.
    return dPosition < SliderPositions ? int(dPosition) : SliderPositions;
}

}  // namespace

// Only stores the pointer; the widgets do not exist until realize() has run. The element must
// outlive the dialog's use of it, as accepted() writes into it.
clDialogChannelBalance::clDialogChannelBalance(QWidget *pParent, clXmlElement *XESpeakers)
    : QDialog(pParent), element(XESpeakers)
{
}

// The order matters: the form is built, the widget tables are set, the controls are filled through
// those tables, and the signals are connected last.
void clDialogChannelBalance::realize()
{
    setupUi(this);
    // The place in these three tables is the channel number, both in the "channel" attribute and
    // in the gains sent to the engine: 0 is left, 3 is LFE, 7 is side right. They must keep the
    // same order.
    QSlider *const cpSliders[Channels] = {
        horizontalSliderLevelLeft,     horizontalSliderLevelRight,     horizontalSliderLevelCenter,
        horizontalSliderLevelLFE,      horizontalSliderLevelBackLeft,  horizontalSliderLevelBackRight,
        horizontalSliderLevelSideLeft, horizontalSliderLevelSideRight};
    QDoubleSpinBox *const cpLevels[Channels] = {
        doubleSpinBoxLevelLeft,     doubleSpinBoxLevelRight,     doubleSpinBoxLevelCenter,
        doubleSpinBoxLevelLFE,      doubleSpinBoxLevelBackLeft,  doubleSpinBoxLevelBackRight,
        doubleSpinBoxLevelSideLeft, doubleSpinBoxLevelSideRight};
    QDoubleSpinBox *const cpDistances[Channels] = {
        doubleSpinBoxDistanceLeft,     doubleSpinBoxDistanceRight,     doubleSpinBoxDistanceCenter,
        doubleSpinBoxDistanceLFE,      doubleSpinBoxDistanceBackLeft,  doubleSpinBoxDistanceBackRight,
        doubleSpinBoxDistanceSideLeft, doubleSpinBoxDistanceSideRight};
    for (int iChannel = 0; iChannel < Channels; iChannel++)
    {
        sliders[iChannel] = cpSliders[iChannel];
        levelBoxes[iChannel] = cpLevels[iChannel];
        distanceBoxes[iChannel] = cpDistances[iChannel];
    }

    // Runs before the connections below, so that filling the controls sends no gains to the engine
    // and starts no test tone.
    runLoggedAt('!', "clDialogChannelBalance::realize(): ", [this] { fillFromElement(); });

    for (int iChannel = 0; iChannel < Channels; iChannel++)
    {
        connect(sliders[iChannel], &QSlider::valueChanged, this, [this, iChannel] { sliderChanged(iChannel); });
        connect(levelBoxes[iChannel], qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                [this, iChannel] { valueChanged(iChannel); });
    }
    connect(checkBoxTestTone, &QCheckBox::stateChanged, this, &clDialogChannelBalance::stateChanged);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &clDialogChannelBalance::accepted);
}

void clDialogChannelBalance::fillFromElement()
{
    const clString *pEnabled = nullptr;
    // Without the attribute the check box keeps the state the form gave it.
    if (element->GetAttribute(&pEnabled, "enabled"))
        checkBoxEnabled->setChecked(pEnabled->ToInt() != 0);
    for (const clXmlElement *pSpeaker : element->listElements)
    {
        if (!pSpeaker->strName.Equals("speaker"))
            continue;
        // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and is
        // skipped like 8. When a channel occurs twice, the later speaker wins.
        const auto uChannel = uint32_t(pSpeaker->GetAttribute("channel").ToInt());
        if (uChannel >= uint32_t(Channels))
            continue;
        const double dLevel = pSpeaker->GetAttribute("level").ToDouble();
        QDoubleSpinBox *pBox = levelBoxes[uChannel];
        // Slider and box are set separately, as the slider holds only half-decibel steps: for -3.7
        // it stands at 7 while the box is given the level itself.
        sliders[uChannel]->setValue(sliderPosition(dLevel));
        pBox->setValue(dLevel);
        // A hand-edited level beyond the box's range goes to the engine as
        // the box bounds it.
        levels[uChannel] = dLevel >= pBox->minimum() && dLevel <= pBox->maximum() ? dLevel : pBox->value();
        distanceBoxes[uChannel]->setValue(pSpeaker->GetAttribute("distance").ToDouble());
    }
}

// Sends the gains of all channels at once, whichever one changed; without an engine it does
// nothing.
void clDialogChannelBalance::sendLevels(const double *dpLevels)
{
    if (QTarvanelEngine *pEngine = pTarvanelEngine)
        pEngine->SetChannelGains(dpLevels, Channels, true);
}

// Position 7 becomes -3.5 dB. Changing the box emits its own signal, so valueChanged() runs inside
// setValue(), before the level is stored and sent here.
void clDialogChannelBalance::sliderChanged(int iChannel)
{
    const double dLevel = sliders[iChannel]->value() * -0.5;
    levelBoxes[iChannel]->setValue(dLevel);
    levels[iChannel] = dLevel;
    sendLevels(levels);
}

void clDialogChannelBalance::valueChanged(int iChannel)
{
    const double dLevel = levelBoxes[iChannel]->value();
    {
        // Without the blocker the slider would answer through sliderChanged() and force the box
        // onto its own steps: a typed -3.7 moves the slider to 7, which would set the box back to
        // -3.5.
        const QSignalBlocker Quiet(sliders[iChannel]);
        sliders[iChannel]->setValue(sliderPosition(dLevel));
    }
    levels[iChannel] = dLevel;
    sendLevels(levels);
}

// Each of the two checked states starts a test of its own and then sends the current levels;
// unchecking stops the engine.
void clDialogChannelBalance::stateChanged(int iState)
{
    runLoggedAt('!', "clDialogChannelBalance::stateChanged(): ", [this, iState] {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        // The check box can be used without an engine; then only its look changes.
        if (pEngine == nullptr)
            return;
        switch (iState)
        {
            case Qt::Checked:
                pEngine->PlayChannelTest(1);
                pEngine->SetChannelGains(levels, Channels, true);
                break;
            case Qt::PartiallyChecked:
                pEngine->PlayChannelTest(2);
                pEngine->SetChannelGains(levels, Channels, true);
                break;
            case Qt::Unchecked:
                pEngine->Stop();
                break;
            default:
                break;
        }
    });
}

// The one place where the dialog writes to the element; until then changes reach only the
// controls, the levels array and the engine.
void clDialogChannelBalance::accepted()
{
    runLoggedAt('!', "clDialogChannelBalance::accepted(): ", [this] {
        // The element is rebuilt rather than updated, so every channel gets a speaker, even one
        // that had none before, and a skipped or repeated speaker is not carried over.
        element->Clear();
        element->SetAttribute("enabled", checkBoxEnabled->isChecked() ? "1" : "0");
        for (int iChannel = 0; iChannel < Channels; iChannel++)
        {
            auto upSpeaker = std::make_unique<clXmlElement>("speaker");
            upSpeaker->SetAttribute("channel", std::to_string(iChannel).c_str());
            // Taken from the box, so the stored level is the one the user sees, within the box's
            // range and decimals.
            upSpeaker->SetAttribute("level", clString::FromFloat(levelBoxes[iChannel]->value()).c_str());
            upSpeaker->SetAttribute("distance", clString::FromFloat(distanceBoxes[iChannel]->value()).c_str());
            // The pointer is released only for the append; if setting an attribute throws before
            // that, the speaker is still freed.
            element->AppendElement(upSpeaker.release());
        }
    });
}
