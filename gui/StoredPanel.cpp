/*
 * Reads the stored panel key by key through the typed readers, so that one unusable value costs
 * only its own field.
 */
#include "gui/StoredPanel.h"

#include <QSettings>
#include <climits>

#include "gui/StateStore.h"

clStoredPanel readStoredPanel(const QSettings &Store, int iDialMinimum, int iDialMaximum)
{
    clStoredPanel Panel;
    Panel.bMeter = storedBool(Store, "meter", true);
    Panel.dVolume = storedDouble(Store, "volume", double(iDialMinimum));
    // Only the upper end is bounded here; a volume below iDialMinimum passes through unchanged.
    if (Panel.dVolume > iDialMaximum)
        Panel.dVolume = iDialMaximum;
    Panel.iMode = storedInt(Store, "mode", 0, 0, INT_MAX);
    Panel.iDisplay = storedInt(Store, "display", 0, 0, 2);
    Panel.strSource = storedText(Store, "source", QString());
    Panel.strDestination = storedText(Store, "destination", QString());
    Panel.iFormat = storedInt(Store, "format", 0, 0, INT_MAX);
    const QString strTransport = storedText(Store, "transport", QString());
    // A null text is the default for an absent or dropped value; the converted bytes alone would
    // not tell that from an empty text.
    Panel.bTransport = !strTransport.isNull();
    Panel.Transport = strTransport.toUtf8();
    return Panel;
}
