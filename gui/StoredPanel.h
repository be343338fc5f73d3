// The front panel's last state as the Qt settings store holds it, read into
// values the window then applies (clMainWindow::restoreUIState).
#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

struct clStoredPanel
{
    bool bMeter = true;
    double dVolume = 0.0;     // never NaN, at most the dial's maximum
    int iMode = 0;            // an index of the mode list, at least 0
    int iDisplay = 0;         // the engine's display mode, 0 to 2
    QString strSource;
    QString strDestination;
    int iFormat = 0;          // writer type code, at least 0
    bool bTransport = false;  // a "transport" key is stored
    QByteArray Transport;     // its text in UTF-8
};

// The keys "meter", "volume", "mode", "display", "source", "destination",
// "format" and "transport" of the open group of Store; a volume that is
// absent reads as iDialMinimum, one above iDialMaximum as iDialMaximum. A
// value of another type or out of its range is dropped with a '#' line and
// reads as absent. Never throws.
clStoredPanel readStoredPanel(const QSettings &Store, int iDialMinimum, int iDialMaximum);
