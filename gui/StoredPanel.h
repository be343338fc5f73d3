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
    int iMode = 0;            // an index of the mode list
    int iDisplay = 0;         // the engine's display mode
    QString strSource;
    QString strDestination;
    int iFormat = 0;          // writer type code
    bool bTransport = false;  // a "transport" key is stored
    QByteArray Transport;     // its text in UTF-8
};

// The keys "meter", "volume", "mode", "display", "source", "destination",
// "format" and "transport" of the open group of Store; a volume that is NaN
// or absent reads as iDialMinimum, one above iDialMaximum as iDialMaximum.
// Never throws.
clStoredPanel readStoredPanel(const QSettings &Store, int iDialMinimum, int iDialMaximum);
