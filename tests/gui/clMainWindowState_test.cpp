// The window's state in the settings store: what closing writes, with and
// without a failed device, and the playlist kept in "current.m3u8".
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/SourceTestSupport.h"

namespace
{

const char cpStateDocument[] = "<settings><engine type=\"null\"/></settings>";

QStringList storedKeys()
{
    QSettings Store(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplicationName));
    Store.beginGroup(QStringLiteral("MainWindow"));
    QStringList Keys = Store.allKeys();
    Keys.sort();
    return Keys;
}

QVariant storedValue(const char *cpKey)
{
    QSettings Store(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplicationName));
    return Store.value(QStringLiteral("MainWindow/") + QString::fromLatin1(cpKey));
}

QString playlistFilePath()
{
    return QString::fromUtf8(strDataFolder.c_str()) + QStringLiteral("current.m3u8");
}

}  // namespace

// Closing stores the layout always, the front panel only after a good
// engine start; without an engine neither "display" nor "transport".
TEST(MainWindowState, CloseStoresLayoutAndFrontPanelUnlessTheDeviceFailed)
{
    struct CloseCase
    {
        const char *cpTitle;
        bool bDeviceFailed;
        bool bEngine;
        QStringList Keys;
    };
    const QStringList Layout{"geometry", "splitter", "state", "tracksgeo"};
    const CloseCase Cases[] = {
        {"engine", false, true,
         {"destination", "display", "format", "geometry", "mode", "source", "splitter", "state", "tracksgeo",
          "volume"}},
        {"device failed", true, true, Layout},
        {"no engine", false, false,
         {"destination", "format", "geometry", "mode", "source", "splitter", "state", "tracksgeo", "volume"}},
    };
    for (const CloseCase &Case : Cases)
    {
        SCOPED_TRACE(Case.cpTitle);
        clFrontPanel P(cpStateDocument);
        QFile::remove(playlistFilePath());
        P.Peer().DeviceFailed() = Case.bDeviceFailed;
        if (!Case.bEngine)
            pTarvanelEngine = nullptr;
        clLogLines Lines;
        P.Window().close();
        EXPECT_EQ(storedKeys(), Case.Keys);
        EXPECT_EQ(Lines.lines(' ').front(), "  Store GUI state");
        // The playlist is an empty one here: no "transport", an empty file.
        EXPECT_EQ(QFile::exists(playlistFilePath()), Case.bEngine && !Case.bDeviceFailed);
    }
}

// What a second window reads back: the transport's name, the front panel's
// texts and the format's item data.
TEST(MainWindowState, FrontPanelValuesAndTheTransport)
{
    QTemporaryDir Dir;
    const QString strFile = Dir.filePath(QStringLiteral("a.flac"));
    makeFlac(strFile, 0.5);
    clFrontPanel P(cpStateDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    W.comboBoxFormat->addItem(QStringLiteral("WAV"), 2);
    W.comboBoxFormat->setCurrentIndex(W.comboBoxFormat->count() - 1);
    W.comboBoxDestination->setEditText(Dir.path());

    // A playlist with an entry, current under no name: its file's path.
    pTarvanelEngine->SetDisplayMode(int32_t(2));
    pTarvanelEngine->SetTransport(240, "");
    ASSERT_TRUE(pTarvanelEngine->PlaylistAddFile(strFile.toUtf8().constData()));
    clQtWarnings Debug;
    W.saveUIState();
    EXPECT_EQ(storedValue("transport").toString(), playlistFilePath());
    EXPECT_EQ(storedValue("destination").toString(), Dir.path());
    EXPECT_EQ(storedValue("format").toInt(), 2);
    EXPECT_EQ(storedValue("display").toInt(), 2);
    EXPECT_TRUE(Debug.Debug.contains("store transport: " + playlistFilePath()));
    QFile Saved(playlistFilePath());
    ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Saved.readAll().contains(strFile.toUtf8()));
    Saved.close();

    // Emptied: the key goes, the file stays, empty of entries.
    pTarvanelEngine->PlaylistClear();
    W.saveUIState();
    EXPECT_FALSE(storedKeys().contains("transport"));
    ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(Saved.readAll().contains(strFile.toUtf8()));
    clEngineWindow::settle();
}
