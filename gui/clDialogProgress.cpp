#include "gui/clDialogProgress.h"

#include <QTimer>

clDialogProgress::clDialogProgress(QWidget *pParent) : QDialog(pParent)
{
    pTimer = new QTimer(this);
    pTimer->setInterval(100);
    pTimer->setSingleShot(false);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The keyboard stays with the main window: F8 and Escape pressed while
    // a start is under way still reach its shortcuts.
    setWindowFlags(windowFlags() | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

clDialogProgress::~clDialogProgress()
{
    pTimer->stop();
}

void clDialogProgress::initialize()
{
    setupUi(this);
    connect(pTimer, &QTimer::timeout, this, &clDialogProgress::updateTimeout);
}

void clDialogProgress::start()
{
    show();
    pTimer->start();
}

void clDialogProgress::updateTimeout()
{
    int iNext = progressBar->value() + 1;
    if (iNext >= progressBar->maximum())
    {
        iNext = progressBar->minimum();
        progressBar->setInvertedAppearance(!progressBar->invertedAppearance());
    }
    progressBar->setValue(iNext);
}
