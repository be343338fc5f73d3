/*
 * Builds the about form and forwards its Qt button to the application object the opener supplies.
 */
#include "gui/clDialogAbout.h"

#include <QApplication>

clDialogAbout::clDialogAbout(QWidget *pParent, Qt::WindowFlags Flags) : QDialog(pParent, Flags)
{
    setupUi(this);
    // Hidden but still connected below, so the button works if it is shown later.
    labelQt->hide();
    toolButtonAboutQt->hide();
    connect(toolButtonAboutQt, &QToolButton::released, this, &clDialogAbout::aboutQt);
}

clDialogAbout::~clDialogAbout() = default;

void clDialogAbout::aboutQt()
{
    if (pApplication != nullptr)
        pApplication->aboutQt();
}
