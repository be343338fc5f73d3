#include "gui/StateStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cmath>
#include <exception>
#include <functional>

#include "gui/ApplicationSetup.h"
#include "platform/ChildProbe.h"
#include "system/clLogFile.h"

namespace
{

// Every group the program keeps in its stores.
const char *const cpGroups[] = {"MainWindow", "ConvolutionDialog", "MeterDialog", "MatrixDialog"};

void logDropped(const QString &strText)
{
    Log.Add('#', strText.toUtf8().constData());
}

// What a probe reads: the whole file, or one group's values.
struct ProbeTarget
{
    QString strPath;
    QString strGroup;  // empty: every group
};

// Qt parses a store's values with the readers of every type a value may
// name: on some damaged values they throw (std::bad_alloc), on others they
// crash. So a store is first read in a child process of its own.
bool readsInChild(void *pContext)
{
    const auto &Target = *static_cast<const ProbeTarget *>(pContext);
    try
    {
        QSettings Store(Target.strPath, QSettings::IniFormat);
        if (Target.strGroup.isEmpty())
        {
            (void)Store.childGroups();
            return true;
        }
        Store.beginGroup(Target.strGroup);
        for (const QString &strKey : Store.allKeys())
            (void)Store.value(strKey);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// A wall-clock bound that only catches a hang.
constexpr int iProbeSeconds = 60;

// True unless the probe failed: where no child can be made the store is read
// as it is, its throwing reads still caught.
bool qtReads(const QString &strPath, const QString &strGroup)
{
    ProbeTarget Target{strPath, strGroup};
    return platform::ProbeInChild(&readsInChild, &Target, iProbeSeconds) != platform::ProbeResult::Failed;
}

// The keys of the program's groups in the file strPath that Qt can read, as
// "group/key"; a group it cannot read is dropped with a '#' line.
QVariantMap readableGroups(const QString &strPath)
{
    QVariantMap Values;
    QSettings Damaged(strPath, QSettings::IniFormat);
    for (const char *cpGroup : cpGroups)
    {
        const QString strGroup = QString::fromLatin1(cpGroup);
        if (!qtReads(strPath, strGroup))
        {
            logDropped(QStringLiteral("Window state %1: group %2 dropped: it cannot be read").arg(strPath, strGroup));
            continue;
        }
        Damaged.beginGroup(strGroup);
        for (const QString &strKey : Damaged.allKeys())
            Values.insert(strGroup + QLatin1Char('/') + strKey, Damaged.value(strKey));
        Damaged.endGroup();
    }
    return Values;
}

using StoreMaker = std::function<QSettings *()>;

// Moves the damaged file aside and writes what could be read back under its
// name. The store's values stay in Store also when the file cannot be written.
void mendStore(QSettings *&pStore, const StoreMaker &fnMake)
{
    const QString strPath = pStore->fileName();
    delete pStore;
    const QVariantMap Values = readableGroups(strPath);
    const QString strAside = strPath + QStringLiteral(".damaged");
    QFile::remove(strAside);
    if (QFile::rename(strPath, strAside))
        logDropped(QStringLiteral("Window state %1 could not be read: kept as %2").arg(strPath, strAside));
    else
        logDropped(QStringLiteral("Window state %1 could not be read nor moved aside").arg(strPath));
    pStore = fnMake();
    for (auto iter = Values.cbegin(); iter != Values.cend(); ++iter)
        pStore->setValue(iter.key(), iter.value());
}

QSettings *openChecked(const StoreMaker &fnMake, const QString &strGroup)
{
    QSettings *pStore = fnMake();
    if (QFileInfo::exists(pStore->fileName()) && !qtReads(pStore->fileName(), QString()))
        mendStore(pStore, fnMake);
    pStore->beginGroup(strGroup);
    return pStore;
}

// The value of cpKey, null when absent; a read that throws is dropped.
QVariant storedValue(const QSettings &Store, const char *cpKey)
{
    const QString strKey = QString::fromLatin1(cpKey);
    try
    {
        return Store.value(strKey);
    }
    catch (const std::exception &X)
    {
        logDropped(QStringLiteral("Window state value %1 dropped: %2").arg(strKey, QString::fromUtf8(X.what())));
    }
    catch (...)
    {
        logDropped(QStringLiteral("Window state value %1 dropped: unknown exception").arg(strKey));
    }
    return QVariant();
}

void logWrongValue(const char *cpKey, const QVariant &Value, const char *cpExpected)
{
    logDropped(QStringLiteral("Window state value %1 dropped: %2 (%3) is not %4")
                   .arg(QString::fromLatin1(cpKey), Value.toString().left(40),
                        QString::fromLatin1(Value.typeName() != nullptr ? Value.typeName() : "no type"),
                        QString::fromLatin1(cpExpected)));
}

// A value the stores hold as text or as the type itself.
bool isTextOr(const QVariant &Value, int iType)
{
    return Value.userType() == iType || Value.userType() == QMetaType::QString ||
           Value.userType() == QMetaType::QByteArray;
}

}  // namespace

QSettings *openStateStore(const QString &strApplication, const QString &strGroup, QObject *pParent)
{
    return openChecked(
        [&] { return new QSettings(QString::fromUtf8(cpOrganisationName), strApplication, pParent); }, strGroup);
}

QSettings *openStateFile(const QString &strPath, const QString &strGroup, QObject *pParent)
{
    return openChecked([&] { return new QSettings(strPath, QSettings::IniFormat, pParent); }, strGroup);
}

bool storedBool(const QSettings &Store, const char *cpKey, bool bDefault)
{
    const QVariant Value = storedValue(Store, cpKey);
    if (!Value.isValid())
        return bDefault;
    if (Value.userType() == QMetaType::Bool)
        return Value.toBool();
    const QString strText = isTextOr(Value, QMetaType::Bool) ? Value.toString() : QString();
    if (strText == QLatin1String("true") || strText == QLatin1String("1"))
        return true;
    if (strText == QLatin1String("false") || strText == QLatin1String("0"))
        return false;
    logWrongValue(cpKey, Value, "true or false");
    return bDefault;
}

int storedInt(const QSettings &Store, const char *cpKey, int iDefault, int iMinimum, int iMaximum)
{
    const QVariant Value = storedValue(Store, cpKey);
    if (!Value.isValid())
        return iDefault;
    bool bNumber = false;
    const int iValue = isTextOr(Value, QMetaType::Int) ? Value.toInt(&bNumber) : 0;
    if (!bNumber)
        logWrongValue(cpKey, Value, "a whole number");
    else if (iValue < iMinimum || iValue > iMaximum)
        logDropped(QStringLiteral("Window state value %1 dropped: %2 is not within %3 to %4")
                       .arg(QString::fromLatin1(cpKey))
                       .arg(iValue)
                       .arg(iMinimum)
                       .arg(iMaximum));
    else
        return iValue;
    return iDefault;
}

double storedDouble(const QSettings &Store, const char *cpKey, double dDefault)
{
    const QVariant Value = storedValue(Store, cpKey);
    if (!Value.isValid())
        return dDefault;
    bool bNumber = false;
    double dValue = 0.0;
    if (Value.userType() == QMetaType::Int || Value.userType() == QMetaType::LongLong)
        dValue = Value.toDouble(&bNumber);
    else if (isTextOr(Value, QMetaType::Double))
        dValue = Value.toDouble(&bNumber);
    if (bNumber && !std::isnan(dValue))
        return dValue;
    logWrongValue(cpKey, Value, "a number");
    return dDefault;
}

QString storedText(const QSettings &Store, const char *cpKey, const QString &strDefault)
{
    const QVariant Value = storedValue(Store, cpKey);
    if (!Value.isValid())
        return strDefault;
    if (Value.userType() == QMetaType::QString)
        return Value.toString();
    logWrongValue(cpKey, Value, "a text");
    return strDefault;
}
