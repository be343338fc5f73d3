#include "gui/StoredPanel.h"

#include <QSettings>
#include <cmath>

clStoredPanel readStoredPanel(const QSettings &Store, int iDialMinimum, int iDialMaximum)
{
    clStoredPanel Panel;
    Panel.bMeter = Store.value(QStringLiteral("meter"), true).toBool();
    Panel.dVolume = Store.value(QStringLiteral("volume"), double(iDialMinimum)).toDouble();
    if (std::isnan(Panel.dVolume))
        Panel.dVolume = iDialMinimum;
    if (Panel.dVolume > iDialMaximum)
        Panel.dVolume = iDialMaximum;
    Panel.iMode = Store.value(QStringLiteral("mode"), 0).toInt();
    Panel.iDisplay = Store.value(QStringLiteral("display"), 0).toInt();
    Panel.strSource = Store.value(QStringLiteral("source")).toString();
    Panel.strDestination = Store.value(QStringLiteral("destination")).toString();
    Panel.iFormat = Store.value(QStringLiteral("format"), 0).toInt();
    Panel.bTransport = Store.contains(QStringLiteral("transport"));
    if (Panel.bTransport)
        Panel.Transport = Store.value(QStringLiteral("transport")).toString().toUtf8();
    return Panel;
}
