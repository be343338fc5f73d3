#include "gui/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

clString locateDataFolder()
{
    const QString strHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (strHome.isEmpty())
        return clString();
    const QString strFolder = strHome + QStringLiteral("/Tarvanel/");
    // mkpath also answers true for a folder that exists already.
    if (!QDir().mkpath(strFolder))
        return clString();
    return clString(strFolder.toUtf8().constData());
}
