// clApplication: the program's Qt application. An exception that a slot or
// an event handler lets escape ends the event loop instead of unwinding
// through it.
#pragma once

#include <QApplication>

class clApplication : public QApplication
{
    Q_OBJECT

public:
    clApplication(int &iArgc, char **cppArgv);

    // Delivers the event; what the delivery throws is written to Qt's
    // warning output as "exception: main(): <text>" (or "exception: main():
    // unknown") and the event loop is ended with -1.
    bool notify(QObject *pReceiver, QEvent *pEvent) override;
};
