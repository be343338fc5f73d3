#include "gui/StateStore.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cmath>
#include <exception>
#include <functional>
#include <string>

#include "gui/ApplicationSetup.h"
#include "system/clLogFile.h"

namespace
{

// Every group the program keeps in its stores.
const char *const cpGroups[] = {"MainWindow", "ConvolutionDialog", "MeterDialog", "MatrixDialog"};

void logDropped(const QString &strText)
{
    Log.Add('#', strText.toUtf8().constData());
}

QString failureText(const std::exception &X)
{
    return QString::fromUtf8(X.what());
}

// Parses every group of Store; empty when Qt can read it all, else the failure.
QString parseFailure(QSettings &Store)
{
    try
    {
        (void)Store.childGroups();
        return QString();
    }
    catch (const std::exception &X)
    {
        return failureText(X);
    }
    catch (...)
    {
        return QStringLiteral("unknown exception");
    }
}

// The readable keys of the program's groups in the file strPath, as "group/key".
QVariantMap readableGroups(const QString &strPath)
{
    QVariantMap Values;
    QSettings Damaged(strPath, QSettings::IniFormat);
    for (const char *cpGroup : cpGroups)
    {
        const QString strGroup = QString::fromLatin1(cpGroup);
        Damaged.beginGroup(strGroup);
        QVariantMap Group;
        try
        {
            for (const QString &strKey : Damaged.allKeys())
                Group.insert(strGroup + QLatin1Char('/') + strKey, Damaged.value(strKey));
            for (auto iter = Group.cbegin(); iter != Group.cend(); ++iter)
                Values.insert(iter.key(), iter.value());
        }
        catch (const std::exception &X)
        {
            logDropped(QStringLiteral("Window state %1: group %2 dropped: %3").arg(strPath, strGroup, failureText(X)));
        }
        catch (...)
        {
            logDropped(QStringLiteral("Window state %1: group %2 dropped: unknown exception").arg(strPath, strGroup));
        }
        Damaged.endGroup();
    }
    return Values;
}

using StoreMaker = std::function<QSettings *()>;

// Moves the damaged file aside and writes what could be read back under its
// name. The store's values stay in Store also when the file cannot be written.
void mendStore(QSettings *&pStore, const StoreMaker &fnMake, const QString &strFailure)
{
    const QString strPath = pStore->fileName();
    delete pStore;
    const QVariantMap Values = readableGroups(strPath);
    const QString strAside = strPath + QStringLiteral(".damaged");
    QFile::remove(strAside);
    if (QFile::rename(strPath, strAside))
        logDropped(QStringLiteral("Window state %1 could not be read (%2): kept as %3")
                       .arg(strPath, strFailure, strAside));
    else
        logDropped(QStringLiteral("Window state %1 could not be read (%2) nor moved aside").arg(strPath, strFailure));
    pStore = fnMake();
    for (auto iter = Values.cbegin(); iter != Values.cend(); ++iter)
        pStore->setValue(iter.key(), iter.value());
}

QSettings *openChecked(const StoreMaker &fnMake, const QString &strGroup)
{
    QSettings *pStore = fnMake();
    const QString strFailure = parseFailure(*pStore);
    if (!strFailure.isEmpty())
        mendStore(pStore, fnMake, strFailure);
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
        logDropped(QStringLiteral("Window state value %1 dropped: %2").arg(strKey, failureText(X)));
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
