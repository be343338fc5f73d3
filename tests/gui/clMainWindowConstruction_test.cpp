#include "GuiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "gui/DataFolder.h"
#include "gui/ShellValues.h"
#include "platform/MainWindow.h"
#include "system/clEnvironment.h"

namespace
{

QString dataFolderOf(const QString &strDataHome)
{
    return strDataHome + "/Tarvanel/";
}

}  // namespace

TEST(MainWindowConstruction, DataFolderCreatedUnderTheDataHome)
{
    QTemporaryDir Temp;
    ASSERT_TRUE(Temp.isValid());
    const QString strHome = Temp.path() + "/not/yet/there";
    clScopedEnv DataHome("XDG_DATA_HOME", QFile::encodeName(strHome));

    clMainWindow Window({"tarvanel"});
    EXPECT_EQ(QString::fromUtf8(strDataFolder.c_str()), dataFolderOf(strHome));
    EXPECT_TRUE(QFileInfo(dataFolderOf(strHome)).isDir());
    EXPECT_EQ(QString::fromUtf8(strConfigFile.c_str()), dataFolderOf(strHome) + "settings.xml");
    EXPECT_TRUE(StartupFileList.empty());

    // An existing folder is taken as it is.
    QFile Marker(dataFolderOf(strHome) + "current.m3u8");
    ASSERT_TRUE(Marker.open(QIODevice::WriteOnly));
    Marker.close();
    EXPECT_EQ(QString::fromUtf8(locateDataFolder().c_str()), dataFolderOf(strHome));
    EXPECT_TRUE(Marker.exists());
}

TEST(MainWindowConstruction, DataFolderInTheHomeWithoutDataHome)
{
    clScopedEnv DataHome("XDG_DATA_HOME", {}, false);
    const QString strExpected = QDir::homePath() + "/.local/share/Tarvanel/";
    EXPECT_EQ(QString::fromUtf8(locateDataFolder().c_str()), strExpected);
    EXPECT_TRUE(QFileInfo(strExpected).isDir());
}

// A regular file in the way cannot be worked around, also not by root: the
// files of the data folder are then taken relative to the working directory.
TEST(MainWindowConstruction, DataFolderThatCannotBeCreatedLeavesThePathEmpty)
{
    QTemporaryDir Temp;
    ASSERT_TRUE(Temp.isValid());
    QFile Blocker(Temp.path() + "/file");
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    QFile Named(Temp.path() + "/home/Tarvanel");
    ASSERT_TRUE(QDir().mkpath(Temp.path() + "/home"));
    ASSERT_TRUE(Named.open(QIODevice::WriteOnly));
    Named.close();

    for (const QString &strHome : {Temp.path() + "/file", Temp.path() + "/file/below", Temp.path() + "/home"})
    {
        SCOPED_TRACE(strHome.toStdString());
        clScopedEnv DataHome("XDG_DATA_HOME", QFile::encodeName(strHome));
        clMainWindow Window({"tarvanel", "--nostate"});
        EXPECT_STREQ(strDataFolder.c_str(), "");
        EXPECT_STREQ(strConfigFile.c_str(), "settings.xml");
    }
}

TEST(MainWindowConstruction, ProcessValuesFromTheCommandLine)
{
    {
        clMainWindow Window({"/usr/bin/tarvanel", "/music/out", "--flac", "/music/in", "My.XML"});
        ASSERT_EQ(StartupFileList.size(), 2u);
        EXPECT_STREQ(StartupFileList[0].c_str(), "/music/out");
        EXPECT_STREQ(StartupFileList[1].c_str(), "/music/in");
        EXPECT_STREQ(strConfigFile.c_str(), "My.XML");
    }
    // A later window starts from its own arguments.
    clMainWindow Window({"/usr/bin/tarvanel"});
    EXPECT_TRUE(StartupFileList.empty());
    EXPECT_EQ(QString::fromUtf8(strConfigFile.c_str()), QString::fromUtf8(strDataFolder.c_str()) + "settings.xml");
    EXPECT_FALSE(strDataFolder.GetLength() == 0);

    // The program path alone, or nothing at all.
    clMainWindow Empty({});
    EXPECT_TRUE(StartupFileList.empty());
}

TEST(MainWindowConstruction, NativeHandleAndNetworkManager)
{
    hMainWindow = 0;
    clMainWindow Window({"tarvanel"});
    EXPECT_NE(Window.winId(), 0u);
    EXPECT_EQ(hMainWindow.load(), static_cast<std::uintptr_t>(Window.winId()));

    const auto Managers = Window.findChildren<QNetworkAccessManager *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(Managers.size(), 1);
    EXPECT_TRUE(QObject::disconnect(Managers[0], &QNetworkAccessManager::finished, &Window, nullptr));
    EXPECT_FALSE(QObject::disconnect(Managers[0], &QNetworkAccessManager::finished, &Window, nullptr));

    clMainWindow Second({"tarvanel"});
    EXPECT_EQ(hMainWindow.load(), static_cast<std::uintptr_t>(Second.winId()));
    EXPECT_NE(Second.winId(), Window.winId());
}

// Qt's readers on other threads (the network manager's bearer thread polls
// the environment) and the variables the window and the engine set share
// Qt's lock: every write that grows the table moves it, and a reader
// without the lock would walk the freed one.
TEST(MainWindowConstruction, EnvironmentWritesShareQtsLock)
{
    QTemporaryDir Temp;
    ASSERT_TRUE(Temp.isValid());
    clScopedEnv DataHome("XDG_DATA_HOME", QFile::encodeName(Temp.path()));
    clMainWindow Window({"tarvanel"});
    std::atomic<bool> bStop{false};
    std::thread Reader([&] {
        while (!bStop.load())
            (void)qEnvironmentVariableIntValue("TV_GUI_ENV_PROBE");
    });
    for (int i = 0; i < 1500; i++)
        clEnvironment::SetValue(("TV_GUI_ENV_" + std::to_string(i)).c_str(), "1", true);
    for (int i = 0; i < 1500; i++)
        clEnvironment::Remove(("TV_GUI_ENV_" + std::to_string(i)).c_str());
    bStop = true;
    Reader.join();
    EXPECT_FALSE(qEnvironmentVariableIsSet("TV_GUI_ENV_0"));
}
