// The Qt settings stores of the window's and the dialogs' state, opened so
// that a damaged file never stops the program, and typed reads of their
// values that drop what cannot be used.
#pragma once

#include <QByteArray>
#include <QString>

class QObject;
class QSettings;

// Opens the store strApplication of the organisation, owned by pParent, with
// strGroup open. Qt parses a whole group at its first use, and on some
// damaged values throws (std::bad_alloc on a list of absurd length) at every
// use of that group, on others crashes: the file is read first in a child
// process. One it cannot read is mended: each group the program keeps there
// that Qt can read is kept, the rest is dropped with a '#' line, and the
// damaged file is kept beside it as "NAME.damaged". Never throws.
QSettings *openStateStore(const QString &strApplication, const QString &strGroup, QObject *pParent);
// The same for the store in the file strPath (Qt's INI format).
QSettings *openStateFile(const QString &strPath, const QString &strGroup, QObject *pParent);

// The value of strKey in Store's open group, or the default when there is
// none. A value of another type, or out of [iMinimum, iMaximum], is dropped
// with a '#' line naming the key and the default is returned. Never throw.
bool storedBool(const QSettings &Store, const char *cpKey, bool bDefault);
int storedInt(const QSettings &Store, const char *cpKey, int iDefault, int iMinimum, int iMaximum);
// A number that is NaN is another type here.
double storedDouble(const QSettings &Store, const char *cpKey, double dDefault);
QString storedText(const QSettings &Store, const char *cpKey, const QString &strDefault);
