// The volume setting shared by the dial, the spin box, the keys and the
// state restore.
#include <QSignalBlocker>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

#include "engine/QTarvanelEngine.h"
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
    doubleSpinBoxVolume->setValue(dVolumeDb);
    if (dVolumeDb > -1.0)
        dialVolume->setPalette(palAlarm);
    else if (dVolumeDb > -2.0)
        dialVolume->setPalette(palWarning);
    else
        dialVolume->setPalette(palNormal);
}
