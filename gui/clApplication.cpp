/*
 * Wraps Qt's event delivery so that no exception travels through the event loop.
 */
#include "gui/clApplication.h"

#include <QtGlobal>
#include <exception>

clApplication::clApplication(int &iArgc, char **cppArgv) : QApplication(iArgc, cppArgv) {}

bool clApplication::notify(QObject *pReceiver, QEvent *pEvent)
{
    try
    {
        return QApplication::notify(pReceiver, pEvent);
    }
    catch (const std::exception &X)
    {
        qWarning("exception: main(): %s", X.what());
    }
    catch (...)
    {
        qWarning("exception: main(): unknown");
    }
    // This is Qt's exit(), not the C library's: it asks the loop to end and returns, so the
    // tear-down after the loop still runs.
    exit(-1);
    return false;
}
