// clDialogAbout: the about box with the program's name and version, the
// copyright notice and the credits.
#pragma once

#include <QDialog>

#include "ui_dialogAbout.h"

class QApplication;

class clDialogAbout : public QDialog, public Ui::dialogAbout
{
    Q_OBJECT

public:
    // Builds the form with the Qt credit and its button hidden.
    explicit clDialogAbout(QWidget *pParent = nullptr, Qt::WindowFlags Flags = {});
    ~clDialogAbout() override;

    // The application whose Qt about box aboutQt() shows; set by the opener,
    // not owned.
    QApplication *pApplication = nullptr;

public Q_SLOTS:
    // Shows Qt's about box when pApplication is set; otherwise nothing.
    void aboutQt();
};
