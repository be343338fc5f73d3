// clDialogProgress: the frameless busy indicator the main window shows while
// playback starts; a 100 ms timer sweeps its bar. It takes neither the
// focus nor the input of the main window, so the playback keys stay live.
#pragma once

#include <QDialog>

#include "ui_dialogProgress.h"

class QTimer;

class clDialogProgress : public QDialog, public Ui::dialogProgress
{
    Q_OBJECT

public:
    // A dialog without close button or frame that takes no focus, its timer
    // stopped; the form is built by initialize().
    explicit clDialogProgress(QWidget *pParent = nullptr);
    // Stops the timer before the dialog and its children go.
    ~clDialogProgress() override;

    // Builds the form and connects the timer to updateTimeout(); call once.
    void initialize();
    // Shows the dialog without blocking and (re)starts the timer.
    void start();

protected Q_SLOTS:
    // One step of the bar; past its last value it starts over from the
    // other end.
    void updateTimeout();

private:
    QTimer *pTimer;
};
