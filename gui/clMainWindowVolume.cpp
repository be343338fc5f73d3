// The volume setting shared by the dial, the spin box, the keys and the
// state restore, and the slots of those controls.
#include <QSignalBlocker>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

#include "engine/QTarvanelEngine.h"
#include "gui/LoggedSlot.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"

void clMainWindow::setVolume(double dVolumeDb)
{
    if (!bVolumeControl || pTarvanelEngine == nullptr)
        return;
    // Unblocked also when the engine refuses.
    const QSignalBlocker DialBlocker(dialVolume);
    const QSignalBlocker SpinBlocker(doubleSpinBoxVolume);
    pTarvanelEngine->SetVolume(dVolumeDb, bInvert, true);
    dVolume = dVolumeDb;
    statusBarW->showMessage(tr("Volume ") + QString::asprintf("%g", dVolumeDb) + QStringLiteral(" dBFS  ") +
                                (bInvert ? QStringLiteral("[-]") : QStringLiteral("[+]")),
                            5000);
    // Halves round upward; the dial keeps to its range (also for values no
    // int holds).
    const double dDial = std::clamp(std::floor(dVolumeDb + 0.5), double(dialVolume->minimum()),
                                    double(dialVolume->maximum()));
    dialVolume->setValue(static_cast<int>(dDial));
    // Rewriting an equal value would reformat the text under a user typing
    // into the box (and lose the fraction typed after "-2").
    if (doubleSpinBoxVolume->value() != dVolumeDb)
        doubleSpinBoxVolume->setValue(dVolumeDb);
    setDialPalette(dVolumeDb);
}

void clMainWindow::setDialPalette(double dVolumeDb)
{
    if (dVolumeDb > -1.0)
        dialVolume->setPalette(palAlarm);
    else if (dVolumeDb > -2.0)
        dialVolume->setPalette(palWarning);
    else
        dialVolume->setPalette(palNormal);
}

void clMainWindow::volumeChanged(int iValue)
{
    if (pTarvanelEngine != nullptr)
        runLogged("clMainWindow::volumeChanged(): ", [this, iValue] { setVolume(double(iValue)); });
}

void clMainWindow::volumeAdjusted(double dValue)
{
    // Its failures read as the dial's.
    runLogged("clMainWindow::volumeChanged(): ", [this, dValue] { setVolume(dValue); });
}

void clMainWindow::invertTriggered(bool bChecked)
{
    if (pTarvanelEngine == nullptr)
        return;
    bInvert = bChecked;
    // The fraction of a fractional volume goes.
    volumeChanged(static_cast<int>(std::trunc(dVolume)));
}

void clMainWindow::stepDial(QAbstractSlider::SliderAction eAction)
{
    // A disabled dial (no volume control) stays where it is.
    if (dialVolume->isEnabled())
        dialVolume->triggerAction(eAction);
}

void clMainWindow::volumeDownActivated()
{
    stepDial(QAbstractSlider::SliderSingleStepSub);
}

void clMainWindow::volumeUpActivated()
{
    stepDial(QAbstractSlider::SliderSingleStepAdd);
}

void clMainWindow::volumeMuteActivated()
{
    stepDial(QAbstractSlider::SliderToMinimum);
}
