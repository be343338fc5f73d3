#include "gui/ApplicationSetup.h"

#include <QCoreApplication>

void registerResources()
{
    // The resource file's initialiser lives in this static library: name it
    // here so that the linker keeps it.
    Q_INIT_RESOURCE(tarvanel);
}

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationDomain(QStringLiteral("calderwyn.example"));
    QCoreApplication::setOrganizationName(QString::fromUtf8(cpOrganisationName));
    QCoreApplication::setApplicationName(QString::fromUtf8(cpApplicationName));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVANEL_VERSION));
}
