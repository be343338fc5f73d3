// "Clear data" as the program meets it: the slot runs inside the event loop,
// the question is answered, and the loop must end either way.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gui/ApplicationSetup.h"
#include "gui/ShellValues.h"
#include "tests/gui/FrontPanelSupport.h"
#include "tests/gui/MenuTestSupport.h"

namespace
{

const char *const DataFileNames[] = {"current.m3u8", "settings.xml", "Tarvanel4Vantor.log", "other.txt"};

// The names of DataFileNames that exist in strFolder.
std::vector<std::string> presentFiles(const QString &strFolder)
{
    std::vector<std::string> vecOut;
    for (const char *cpName : DataFileNames)
        if (QFileInfo::exists(strFolder + QStringLiteral("/") + QString::fromUtf8(cpName)))
            vecOut.push_back(cpName);
    return vecOut;
}

void createDataFiles(const QString &strFolder)
{
    for (const char *cpName : DataFileNames)
    {
        QFile File(strFolder + QStringLiteral("/") + QString::fromUtf8(cpName));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("x");
    }
}

// Every key of a store of this organisation.
QStringList storeKeys(const char *cpApplication)
{
    QSettings Store(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplication));
    return Store.allKeys();
}

void fillStores()
{
    QSettings Own(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplicationName));
    for (const char *cpKey : {"MainWindow/volume", "MeterDialog/geometry", "ConvolutionDialog/dir", "loose"})
        Own.setValue(QString::fromUtf8(cpKey), 1);
    // The matrix dialog's store holds only this test's key (other tests of the
    // process leave theirs).
    QSettings Matrix(QString::fromUtf8(cpOrganisationName), QStringLiteral("Tarvanel 4 Halden"));
    Matrix.clear();
    Matrix.setValue(QStringLiteral("MatrixDialog/geometry"), 2);
}

// Triggers "Clear data" from a zero timer inside the application's event
// loop, answers the question, and returns the loop's exit code (-1 when
// the watchdog had to end it).
int clearDataInLoop(clMainWindow &W, QMessageBox::StandardButton eAnswer, std::vector<ModalSeen> &Seen)
{
    clModalScript Script;
    Script.button(eAnswer);
    QTimer::singleShot(0, &W, [&W] { W.actionClearData->trigger(); });
    QTimer Watchdog;
    Watchdog.setSingleShot(true);
    QObject::connect(&Watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    Watchdog.start(300000);
    const int iCode = QCoreApplication::exec();
    Seen = Script.Seen;
    return iCode;
}

}  // namespace

TEST(MainWindowClearData, AnswersDecideWhatGoesAndTheProgramEndsEitherWay)
{
    struct Case
    {
        const char *cpName;
        QMessageBox::StandardButton eAnswer;
        bool bDataFolder;
        std::vector<std::string> vecLeft;  // in the data folder or the working directory
        bool bStoreCleared;
    };
    const Case Cases[] = {
        {"No", QMessageBox::No, true, {"current.m3u8", "settings.xml", "Tarvanel4Vantor.log", "other.txt"}, false},
        {"Yes", QMessageBox::Yes, true, {"other.txt"}, true},
        // No data folder: the working directory's files of these names stay.
        {"Yes without data folder", QMessageBox::Yes, false,
         {"current.m3u8", "settings.xml", "Tarvanel4Vantor.log", "other.txt"}, true},
    };
    const clString strOldDataFolder = strDataFolder;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        QTemporaryDir Data;
        const clScopedCurrentDir InData(Data.path());
        createDataFiles(Data.path());
        clFrontPanel P("<settings><engine type=\"null\"/></settings>");
        // The window's construction found the process's data folder.
        strDataFolder = C.bDataFolder ? clString((Data.path() + QStringLiteral("/")).toUtf8().constData()) : clString();
        fillStores();
        std::vector<ModalSeen> Seen;
        EXPECT_EQ(clearDataInLoop(P.Window(), C.eAnswer, Seen), 0);
        ASSERT_EQ(Seen.size(), 1u);
        EXPECT_EQ(Seen[0].strTitle, "Confirmation");
        EXPECT_EQ(Seen[0].strText, "Are you sure you want to remove all settings and state data?");
        EXPECT_EQ(presentFiles(Data.path()), C.vecLeft);
        EXPECT_EQ(storeKeys(cpApplicationName).isEmpty(), C.bStoreCleared)
            << storeKeys(cpApplicationName).join(',').toStdString();
        EXPECT_EQ(storeKeys("Tarvanel 4 Halden"), QStringList{QStringLiteral("MatrixDialog/geometry")});
    }
    strDataFolder = strOldDataFolder;
    QSettings(QString::fromUtf8(cpOrganisationName), QStringLiteral("Tarvanel 4 Halden")).clear();
    clFrontPanel::clearStore();
}
