/*
 * Turns a stop signal into an ordinary event: a notifier on the routed descriptor wakes the event
 * loop, which reads the signal number and then exits through the window, retrying until that is
 * visible.
 */
#include "gui/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <string>

#include "gui/clMainWindow.h"
#include "platform/StopSignals.h"
#include "system/clLogFile.h"

namespace
{

// File > Exit once the window shows: before that its controls hold no
// state of the user's to save.
void exitWhenShown(clMainWindow &Window)
{
    if (!Window.isVisible())
    {
        // With Window as the context, a pending retry is dropped when the window is destroyed, so
        // the captured reference is not used afterwards.
        QTimer::singleShot(100, &Window, [&Window] { exitWhenShown(Window); });
        return;
    }
    Window.exitTriggered();
    QCoreApplication::quit();
}

}  // namespace

void watchStopSignals(clMainWindow &Window)
{
    int iReadFD = -1;
    if (const int iError = platform::RouteStopSignals(iReadFD))
    {
        Log.AddErrno('#', "watchStopSignals(): platform::RouteStopSignals()", iError);
        return;
    }
    auto *pNotifier = new QSocketNotifier(iReadFD, QSocketNotifier::Read, &Window);
    QObject::connect(pNotifier, &QSocketNotifier::activated, &Window, [&Window, iReadFD] {
        const int iSignal = platform::ReadStopSignal(iReadFD);
        // Zero is no signal number, so there is nothing to act on.
        if (iSignal == 0)
            return;
        Log.Add('*', ("Signal " + std::to_string(iSignal) + ": exit").c_str());
        exitWhenShown(Window);
    });
}
