/*
 * Checks how the main window picks, reads, creates and writes back its settings document, using
 * real files in a temporary folder. A places object first redirects XDG_DATA_HOME and the current
 * directory, so it has to exist before a window loads its configuration and has to outlive that
 * window's file work. The tests then compare snapshots of the whole folder from before and after,
 * which catches stray files as well as changed ones, and compare element trees flattened into
 * lists. Two tests cut a write short with a file-size limit, one in this process and one in a
 * forked child, to show that the old file survives.
 */
#include "GuiTestSupport.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "gui/ShellValues.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"
#include "tests/gui/ToolRunSupport.h"

namespace
{

// Every file below a folder by its path relative to it, with its bytes.
using FileSnapshot = std::map<QString, QByteArray>;

// Folders themselves get no entry, so a tree of empty folders gives an empty map. Hidden and
// system entries are included so that a leftover temporary file with a dotted name also shows up
// in a comparison.
FileSnapshot snapshotFiles(const QString &strFolder)
{
    FileSnapshot Files;
    QDirIterator It(strFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (It.hasNext())
    {
        const QString strPath = It.next();
        QFile File(strPath);
        QByteArray Bytes;
        // A file that cannot be opened is still entered, with empty bytes. Its presence is
        // compared even then, but its content is not, which is why the mode-000 test reads the
        // content itself after restoring the permissions.
        if (File.open(QIODevice::ReadOnly))
            Bytes = File.readAll();
        Files[QDir(strFolder).relativeFilePath(strPath)] = Bytes;
    }
    return Files;
}

void writeBytes(const QString &strPath, const QByteArray &Bytes)
{
    QFile File(strPath);
    // The ASSERT macros need a function returning void. A failure here ends only this helper; the
    // calling test is marked failed but runs on.
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate)) << strPath.toStdString();
    // The QFile closes at the end of this function, which flushes its buffer, so the bytes are on
    // disk before the caller starts a window.
    ASSERT_EQ(File.write(Bytes), Bytes.size());
}

// The text of the clXXml that reading the file throws, read without the window.
std::string parseError(const QString &strPath)
{
    try
    {
        // The expected text comes from the reader itself, so the tests require that the window
        // passes it on unchanged without fixing its wording.
        clXmlElement Probe;
        Probe.ParseFile(QFile::encodeName(strPath).constData());
    }
    catch (const clXXml &e)
    {
        return e.what();
    }
    // This text neither starts with "clXmlElement::" nor contains "fopen", so the callers' checks
    // fail when a supposedly bad file parses after all.
    return "(nothing thrown)";
}

// One test's places: a temporary folder holding the data home "data" (its
// data folder "data/Tarvanel/") and the working directory "work", entered
// for the test's life.
class clSettingsPlaces
{
public:
    // Members are initialised in declaration order: Temp exists before the two paths are built
    // from it, and the previous directory is read before the body changes it. Moving Temp below
    // them would break the paths.
    explicit clSettingsPlaces(bool bDataFolder = true)
        : strWork(Temp.path() + "/work"), strData(Temp.path() + "/data/Tarvanel/"),
          strPreviousWork(QDir::currentPath())
    {
        QDir().mkpath(strWork);
        QString strDataHome = Temp.path() + "/data";
        if (bDataFolder)
        {
            // This also creates the "data" folder above it. Nothing is put inside, so a snapshot
            // stays empty until a test or the window writes a file.
            QDir().mkpath(strData);
        }
        else
        {
            // A regular file where the data home should be: no folder below it,
            // also not for root.
            strDataHome = Temp.path() + "/blocker";
            QFile Blocker(strDataHome);
            // Opening for writing creates the empty file. It counts as an ordinary entry,
            // "blocker", in later snapshots.
            Blocker.open(QIODevice::WriteOnly);
        }
        // Held by pointer because the value is only known after the branch above, while the
        // setting has to last as long as this object.
        pDataHome = std::make_unique<clScopedEnv>("XDG_DATA_HOME", QFile::encodeName(strDataHome));
        QDir::setCurrent(strWork);
    }
    // The destructor body runs before the members are destroyed, so the process has left the
    // temporary folder by the time Temp removes it.
    ~clSettingsPlaces() { QDir::setCurrent(strPreviousWork); }

    QString root() const { return Temp.path(); }
    FileSnapshot snapshot() const { return snapshotFiles(Temp.path()); }

    QTemporaryDir Temp;
    const QString strWork;  // ends without '/'
    const QString strData;  // ends with '/'

private:
    QString strPreviousWork;
    std::unique_ptr<clScopedEnv> pDataHome;
};

enum class eSettingsPlace
{
    Data,
    Work
};

struct PlacedSettingsFile
{
    eSettingsPlace ePlace;
    const char *cpName;
    const char *cpRoot;  // root element's name; the file's engine type is "null"
};

QString placedPath(const clSettingsPlaces &Places, eSettingsPlace ePlace, const char *cpName)
{
    // Only the work path needs the added slash. With Data and "settings.xml" the result is the
    // temporary folder plus "/data/Tarvanel/settings.xml".
    return (ePlace == eSettingsPlace::Data ? Places.strData : Places.strWork + "/") + QString::fromUtf8(cpName);
}

QString relativeTo(const clSettingsPlaces &Places, const QString &strPath)
{
    // Gives the form of key that a snapshot of these places uses, for example
    // "data/Tarvanel/settings.xml" or "work/later.xml".
    return QDir(Places.root()).relativeFilePath(strPath);
}

std::unique_ptr<clMainWindow> loadedWindow(const QStringList &Args)
{
    // The program name goes first, as in a real argument list, so the Args of a case hold only
    // what a user would add. An exception from loadConfig reaches the caller and the window is
    // destroyed on the way.
    auto pWindow = std::make_unique<clMainWindow>(QStringList{"tarvanel"} + Args);
    pWindow->loadConfig();
    return pWindow;
}

struct SettingsChoiceCase
{
    const char *cpTitle;
    bool bDataFolder;
    std::vector<const char *> Args;
    std::vector<PlacedSettingsFile> Files;
    const char *cpLoadedRoot;  // "xml": the default document, created at the configuration path
    // Together with the name below, this is where the window must write, which can differ from the
    // file it read. With only Tarvanel.xml present, that file is read but settings.xml is the
    // configuration path.
    eSettingsPlace eConfigPlace;
    const char *cpConfigName;
};

// The rows fix an order of choice. The last .xml argument, in either letter case, names the
// configuration path, otherwise it is settings.xml. If that file is missing, Tarvanel.xml is read,
// and failing that the default document is created. A missing argument does not fall back to
// settings.xml: the row "missing .xml argument and no older file" has one and still expects the
// default.
const SettingsChoiceCase SettingsChoiceCases[] = {
    {"configuration file present",
     true,
     {},
     {{eSettingsPlace::Data, "settings.xml", "fromSettings"}, {eSettingsPlace::Data, "Tarvanel.xml", "fromOlder"}},
     "fromSettings",
     eSettingsPlace::Data,
     "settings.xml"},
    {"only the older file", true, {}, {{eSettingsPlace::Data, "Tarvanel.xml", "fromOlder"}}, "fromOlder",
     eSettingsPlace::Data, "settings.xml"},
    {"neither file", true, {}, {}, "xml", eSettingsPlace::Data, "settings.xml"},
    {"two .xml arguments: the last",
     true,
     {"first.xml", "/music", "second.xml"},
     {{eSettingsPlace::Work, "first.xml", "fromFirst"},
      {eSettingsPlace::Work, "second.xml", "fromSecond"},
      {eSettingsPlace::Data, "settings.xml", "fromSettings"}},
     "fromSecond",
     eSettingsPlace::Work,
     "second.xml"},
    {".XML in capitals", true, {"Upper.XML"}, {{eSettingsPlace::Work, "Upper.XML", "fromUpper"}}, "fromUpper",
     eSettingsPlace::Work, "Upper.XML"},
    {"missing .xml argument while the older file exists",
     true,
     {"later.xml"},
     {{eSettingsPlace::Data, "Tarvanel.xml", "fromOlder"}},
     "fromOlder",
     eSettingsPlace::Work,
     "later.xml"},
    {"missing .xml argument and no older file",
     true,
     {"later.xml"},
     {{eSettingsPlace::Data, "settings.xml", "fromSettings"}},
     "xml",
     eSettingsPlace::Work,
     "later.xml"},
    {"no data folder", false, {}, {}, "xml", eSettingsPlace::Work, "settings.xml"},
    {"no data folder, files in the working directory",
     false,
     {},
     {{eSettingsPlace::Work, "settings.xml", "fromWork"}, {eSettingsPlace::Work, "Tarvanel.xml", "fromOlder"}},
     "fromWork",
     eSettingsPlace::Work,
     "settings.xml"},
    {"no data folder, older file in the working directory",
     false,
     {},
     {{eSettingsPlace::Work, "Tarvanel.xml", "fromOlder"}},
     "fromOlder",
     eSettingsPlace::Work,
     "settings.xml"},
};

// The elements of a tree depth first, each as its depth, name and
// attributes ("name=value", in the element's own order).
struct FlatSettingsElement
{
    int iDepth;
    std::string strName;
    std::vector<std::string> Attributes;
    // Attributes are compared as ordered lists, so the expected ones have to be spelled in name
    // order.
    bool operator==(const FlatSettingsElement &other) const = default;
};

// GoogleTest finds this function by the argument's namespace, so it has to stay in the same
// namespace as the type. It makes a failed tree comparison readable.
void PrintTo(const FlatSettingsElement &Element, std::ostream *pOut)
{
    *pOut << Element.iDepth << " " << Element.strName;
    for (const std::string &strAttribute : Element.Attributes)
        *pOut << " " << strAttribute;
}

void flattenSettings(const clXmlElement &Element, int iDepth, std::vector<FlatSettingsElement> &Flat)
{
    FlatSettingsElement Entry{iDepth, Element.strName.c_str(), {}};
    for (const auto &[strName, strValue] : Element.mapAttributes)
        Entry.Attributes.push_back(std::string(strName.c_str()) + "=" + strValue.c_str());
    // The parent goes in before its children. Such a list with depths fixes the shape of the tree:
    // depths 0, 1, 2, 1 can only mean a root with two children, the first of which has one child.
    // Equal lists therefore mean equal trees of names and attributes.
    Flat.push_back(Entry);
    for (const clXmlElement *pChild : Element.listElements)
        flattenSettings(*pChild, iDepth + 1, Flat);
}

std::vector<FlatSettingsElement> flatSettings(const clXmlElement &Root)
{
    std::vector<FlatSettingsElement> Flat;
    flattenSettings(Root, 0, Flat);
    return Flat;
}

// The default document; attributes in name order, as the element keeps them.
const std::vector<FlatSettingsElement> DefaultSettingsTree = {
    {0, "xml", {}},
    {1,
     "engine",
     {"cd_drive=D:", "channels=2", "fft_size=512", "type=wasapi", "volume_limit=0", "volume_min=-60"}},
    {2,
     "defaults",
     {"bitrate=5644800", "dither=5", "filter=24", "mode=0", "modulator=10", "oversampling=22", "samplerate=192000"}},
    {1, "log", {"enabled=0"}},
    {1, "interface", {"full_screen=0", "verbose_fs=0"}},
};

std::vector<FlatSettingsElement> flatSettingsFile(const QString &strPath)
{
    // A fresh element is filled from the disk, so a comparison sees what was stored and not what
    // the window holds in memory. A file that does not parse throws and fails the test.
    clXmlElement Root;
    Root.ParseFile(QFile::encodeName(strPath).constData());
    return flatSettings(Root);
}

QByteArray settingsFileText(const char *cpRoot)
{
    // For "fromOlder" this gives a root <fromOlder from="fromOlder">, so a loaded document tells
    // which file it came from. The engine type "null" sets it apart from the default document,
    // which has "wasapi".
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<") + cpRoot + " from=\"" + cpRoot +
           "\">\n\t<engine type=\"null\"/>\n</" + cpRoot + ">\n";
}

// A settings file of about two kilobytes at the configuration path, loaded.
struct LoadedSettings
{
    // Declared before the window, so it is built first and destroyed last: the folder and the
    // environment setting are there for the window's whole life.
    clSettingsPlaces Places;
    QString strConfig = Places.strData + "settings.xml";
    QByteArray Old;
    std::unique_ptr<clMainWindow> pWindow;

    LoadedSettings()
    {
        // The word "null" occurs once in this text, as the engine type, so just that value grows
        // to 2000 characters. The file stays below the 4096-byte limit used later, and its exact
        // bytes are kept in Old.
        Old = settingsFileText("xml").replace("null", QByteArray(2000, 'n'));
        writeBytes(strConfig, Old);
        pWindow = loadedWindow({});
    }
    // Makes the document far larger than the file-size limits used below.
    void grow()
    {
        // Changes the document in memory only; the file keeps its old bytes until writeConfig is
        // called.
        pWindow->settingsRoot()->GetElement("engine").SetAttribute("type", std::string(100000, 'x').c_str());
    }
};

}  // namespace

TEST(MainWindowSettings, ChoiceAndLoadAtStartUp)
{
    for (const SettingsChoiceCase &Case : SettingsChoiceCases)
    {
        SCOPED_TRACE(Case.cpTitle);
        // Each case gets its own folder, so files written by one case cannot influence the choice
        // made in the next.
        clSettingsPlaces Places(Case.bDataFolder);
        for (const PlacedSettingsFile &File : Case.Files)
            writeBytes(placedPath(Places, File.ePlace, File.cpName), settingsFileText(File.cpRoot));
        const QString strConfig = placedPath(Places, Case.eConfigPlace, Case.cpConfigName);
        QStringList Args;
        for (const char *cpArg : Case.Args)
            Args << QString::fromUtf8(cpArg);
        // Taken before the window is constructed, so a file created by the constructor would be
        // noticed too.
        const FileSnapshot Before = Places.snapshot();

        auto pWindow = loadedWindow(Args);
        // A relative name resolves against the current directory, which the places object has set
        // to the work folder, so "later.xml" and its full path there compare equal.
        EXPECT_EQ(QFileInfo(QString::fromUtf8(strConfigFile.c_str())).absoluteFilePath(), strConfig);
        clXmlElement *pRoot = pWindow->settingsRoot();
        ASSERT_NE(pRoot, nullptr);
        EXPECT_STREQ(pRoot->strName.c_str(), Case.cpLoadedRoot);
        // The case files all have root names starting with "from", so "xml" can only be the
        // default document.
        const bool bDefault = std::string(Case.cpLoadedRoot) == "xml";
        EXPECT_STREQ(pRoot->GetElement("engine").GetAttribute("type").c_str(), bDefault ? "wasapi" : "null");

        // Loading writes nothing; only the default document is written, and
        // only to the configuration path.
        FileSnapshot Expected = Before;
        if (bDefault)
        {
            const QString strKey = relativeTo(Places, strConfig);
            // The default document must never take the place of an existing file at the
            // configuration path.
            ASSERT_EQ(Before.count(strKey), 0u);
            // The new file's bytes are copied from the disk so that the comparison below covers
            // the other files; its own content is checked as a tree on the next line.
            Expected[strKey] = Places.snapshot()[strKey];
            EXPECT_EQ(flatSettingsFile(strConfig), DefaultSettingsTree);
        }
        EXPECT_EQ(Places.snapshot(), Expected);

        // The write-back goes to the configuration path, whatever was read.
        pRoot->SetAttribute("written", "1");
        pWindow->writeConfig();
        // Erasing does nothing when the configuration path had no file before, as in the row with
        // only the older file.
        Expected.erase(relativeTo(Places, strConfig));
        FileSnapshot After = Places.snapshot();
        // A count of 1 shows that the file now exists. What remains must equal the earlier state,
        // so a Tarvanel.xml that was read is left unchanged.
        EXPECT_EQ(After.erase(relativeTo(Places, strConfig)), 1u);
        EXPECT_EQ(After, Expected);
        EXPECT_EQ(flatSettingsFile(strConfig), flatSettings(*pRoot));
        EXPECT_STREQ(pRoot->strName.c_str(), Case.cpLoadedRoot);
    }
}

TEST(MainWindowSettings, DefaultDocumentAsWritten)
{
    clSettingsPlaces Places;
    auto pWindow = loadedWindow({});
    EXPECT_EQ(flatSettings(*pWindow->settingsRoot()), DefaultSettingsTree);

    const QString strConfig = Places.strData + "settings.xml";
    QFile File(strConfig);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    // Checked as raw bytes because the canonical form below drops the XML declaration.
    EXPECT_EQ(File.readLine(), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"));

    // Read back by libxml2, in canonical form without the indentation.
    const clToolRun Lint =
        spawnTool(QStringLiteral("xmllint"), {QStringLiteral("--noblanks"), QStringLiteral("--c14n"), strConfig}, 30000);
    EXPECT_EQ(Lint.iExitCode, 0) << Lint.strErr;
    // Canonical form sorts the attributes and writes an empty element as a start and end tag, so
    // <log enabled="0"/> appears as a pair here. The check thus does not depend on how the writer
    // lays out its tags.
    EXPECT_EQ(Lint.strOut,
              "<xml>"
              "<engine cd_drive=\"D:\" channels=\"2\" fft_size=\"512\" type=\"wasapi\" volume_limit=\"0\" "
              "volume_min=\"-60\">"
              "<defaults bitrate=\"5644800\" dither=\"5\" filter=\"24\" mode=\"0\" modulator=\"10\" "
              "oversampling=\"22\" samplerate=\"192000\"></defaults>"
              "</engine>"
              "<log enabled=\"0\"></log>"
              "<interface full_screen=\"0\" verbose_fs=\"0\"></interface>"
              "</xml>");
}

namespace
{

struct BadSettingsCase
{
    const char *cpTitle;
    std::vector<const char *> Args;
    eSettingsPlace ePlace;
    const char *cpName;
    QByteArray Content;
};

// The bad file stands in turn at the configuration path, at the older file's place and at an
// argument's place. In none of them may the window pass over it and start with the default
// document.
const BadSettingsCase BadSettingsCases[] = {
    {"configuration file cut short", {}, eSettingsPlace::Data, "settings.xml",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml>\n\t<engine type=\"null\">\n\t\t<defa"},
    {"empty configuration file", {}, eSettingsPlace::Data, "settings.xml", ""},
    {"no XML at all", {}, eSettingsPlace::Data, "settings.xml", "mode=0\nfilter=24\n"},
    {"other document type", {}, eSettingsPlace::Data, "settings.xml", "<?php echo 1; ?><xml/>"},
    {"bad older file", {}, eSettingsPlace::Data, "Tarvanel.xml", "<xml><engine"},
    {"bad .xml argument", {"mine.xml"}, eSettingsPlace::Work, "mine.xml", "<xml attr=\"1></xml>"},
};

// Loads with the bad file in place: the Qt warning and a plain clException
// with the reader's text, every file as it was, no default document.
void expectRefusedStartUp(const clSettingsPlaces &Places, const QStringList &Args, const QString &strBad,
                          const std::string &strError)
{
    const FileSnapshot Before = Places.snapshot();
    clQtWarnings Warnings;
    // Constructed outside the try block, because only loadConfig is expected to throw.
    clMainWindow Window(QStringList{"tarvanel"} + Args);
    try
    {
        Window.loadConfig();
        // Records the failure without returning, so the checks on the warnings and files below
        // still run.
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const clException &e)
    {
        // A catch by reference also accepts derived classes, so the dynamic type is compared to
        // rule one out.
        EXPECT_EQ(typeid(e), typeid(clException));
        EXPECT_EQ(e.what(), strError);
    }
    // The whole list is compared, so a second warning fails the test as well as a missing one.
    EXPECT_EQ(Warnings.Warnings, QStringList{QString::fromStdString("Failed to open or create config: " + strError)});
    EXPECT_EQ(Places.snapshot(), Before);
    // Had the setup failed to create the file, both snapshots would agree without it; this check
    // closes that gap.
    EXPECT_TRUE(QFile::exists(strBad));
}

}  // namespace

TEST(MainWindowSettings, BadFileEndsStartUpUntouched)
{
    for (const BadSettingsCase &Case : BadSettingsCases)
    {
        SCOPED_TRACE(Case.cpTitle);
        clSettingsPlaces Places;
        const QString strBad = placedPath(Places, Case.ePlace, Case.cpName);
        writeBytes(strBad, Case.Content);
        const std::string strError = parseError(strBad);
        // A result of 0 from rfind with start 0 means that the text begins with the prefix.
        EXPECT_EQ(strError.rfind("clXmlElement::", 0), 0u) << strError;
        QStringList Args;
        for (const char *cpArg : Case.Args)
            Args << QString::fromUtf8(cpArg);
        expectRefusedStartUp(Places, Args, strBad, strError);
    }
}

TEST(MainWindowSettings, UnreadableFileEndsStartUpUntouched)
{
    // With root's rights the file would open and parse, and no error would arise.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads a mode-000 file all the same";
    clSettingsPlaces Places;
    const QString strBad = Places.strData + "settings.xml";
    const QByteArray Content = settingsFileText("xml");
    writeBytes(strBad, Content);
    // An empty permission set takes every right away, from the owner too.
    ASSERT_TRUE(QFile::setPermissions(strBad, {}));
    const std::string strError = parseError(strBad);
    // Shows that the failure came from opening the file and not from parsing it.
    EXPECT_NE(strError.find("fopen"), std::string::npos) << strError;
    expectRefusedStartUp(Places, {}, strBad, strError);
    // The owner's rights have to come back before the bytes can be compared; the snapshots inside
    // the helper saw only empty content for this file.
    ASSERT_TRUE(QFile::setPermissions(strBad, QFile::ReadOwner | QFile::WriteOwner));
    QFile File(strBad);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll(), Content);
}

TEST(MainWindowSettings, WriteCutShortKeepsTheOldFile)
{
    LoadedSettings Loaded;
    // Without this the document of about two kilobytes would fit under the limit and the write
    // would succeed.
    Loaded.grow();
    const FileSnapshot Before = Loaded.Places.snapshot();
    {
        // The inner block confines the limit to the failing write; the second write below needs it
        // gone.
        clFileSizeLimit Limit(4096);
        ASSERT_TRUE(Limit.isSet());
        try
        {
            Loaded.pWindow->writeConfig();
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const clXXml &e)
        {
            // EFBIG is the system's error for a write beyond the file-size limit, so the failure
            // is the intended one and not, say, a missing folder.
            EXPECT_EQ(e.GetErrorCode(), EFBIG) << e.what();
        }
    }
    // The old file byte for byte, and no temporary file beside it.
    EXPECT_EQ(Loaded.Places.snapshot(), Before);
    // Confirms that the snapshot really held the original bytes, so the equality above is not
    // between two states already changed by loading.
    EXPECT_EQ(Before.at(relativeTo(Loaded.Places, Loaded.strConfig)), Loaded.Old);

    // Without the limit the same document is written whole.
    Loaded.pWindow->writeConfig();
    EXPECT_EQ(flatSettingsFile(Loaded.strConfig), flatSettings(*Loaded.pWindow->settingsRoot()));
}

TEST(MainWindowSettings, WriterKilledMidWriteKeepsTheOldFile)
{
    LoadedSettings Loaded;
    Loaded.grow();
    // The child gets a copy of the loaded window. It has to leave through _exit, since a normal
    // return would run the destructors, removing the folder the parent still needs, and continue
    // the test run twice.
    const pid_t Child = fork();
    ASSERT_NE(Child, -1);
    if (Child == 0)
    {
        // The default action of SIGXFSZ ends the writer at the limit.
        std::signal(SIGXFSZ, SIG_DFL);
        // Being ended by SIGXFSZ normally dumps core, so the core size is set to zero first.
        rlimit NoCore{0, 0};
        setrlimit(RLIMIT_CORE, &NoCore);
        rlimit Limit{};
        getrlimit(RLIMIT_FSIZE, &Limit);
        // Only the soft limit is lowered; the hard limit goes back as it was read.
        Limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &Limit);
        try
        {
            Loaded.pWindow->writeConfig();
        }
        catch (...)
        {
            // Exit status 2 means that writeConfig threw and 0 that it finished. In both cases the
            // child was not killed, and the parent's WIFSIGNALED check fails and prints the
            // status.
            _exit(2);
        }
        _exit(0);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(Child, &iStatus, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(iStatus)) << "exit status " << WEXITSTATUS(iStatus);
    EXPECT_EQ(WTERMSIG(iStatus), SIGXFSZ);
    // Only the settings file is compared here, not the whole folder: a killed writer has no chance
    // to remove a temporary file.
    QFile File(Loaded.strConfig);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll(), Loaded.Old);
}

TEST(MainWindowSettings, DefaultDocumentThatCannotBeWrittenStaysInUse)
{
    clSettingsPlaces Places;
    const QString strConfig = Places.strData + "settings.xml";
    // Created before loading, because the line to be checked is logged during loadConfig.
    clLogLines LogLines;
    clMainWindow Window({"tarvanel"});
    {
        // Too small even for the declaration.
        clFileSizeLimit Limit(16);
        ASSERT_TRUE(Limit.isSet());
        // Must not throw: unlike a bad file, a default document that cannot be stored does not end
        // the start-up.
        Window.loadConfig();
    }
    const std::vector<std::string> Lines = LogLines.lines();
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0].rfind("! clMainWindow::createConfig(): clXmlElement::", 0), 0u) << Lines[0];
    EXPECT_NE(Lines[0].find(std::strerror(EFBIG)), std::string::npos) << Lines[0];
    // The folder held no files at the start, so an empty snapshot excludes both a partial settings
    // file and a leftover temporary one.
    EXPECT_TRUE(Places.snapshot().empty());
    ASSERT_NE(Window.settingsRoot(), nullptr);
    EXPECT_EQ(flatSettings(*Window.settingsRoot()), DefaultSettingsTree);

    // The next write-back stores it.
    Window.writeConfig();
    EXPECT_EQ(flatSettingsFile(strConfig), DefaultSettingsTree);
}

TEST(MainWindowSettings, CreateConfigReplacesTheDocument)
{
    clSettingsPlaces Places;
    const QString strConfig = Places.strData + "settings.xml";
    writeBytes(strConfig, settingsFileText("fromSettings"));
    auto pWindow = loadedWindow({});
    // Created after the load, so only lines logged by createConfig count.
    clLogLines LogLines;
    // Called directly although a file exists, so both the document in memory and the file have to
    // change from "fromSettings" to the default.
    pWindow->createConfig();
    EXPECT_EQ(flatSettings(*pWindow->settingsRoot()), DefaultSettingsTree);
    EXPECT_EQ(flatSettingsFile(strConfig), DefaultSettingsTree);
    EXPECT_TRUE(LogLines.lines().empty());
}

TEST(MainWindowSettings, OnlyAnAcceptedDialogWritesTheDocument)
{
    LoadedSettings Loaded;
    // A reference into the window's document, valid because nothing in this test loads or
    // recreates that document.
    clXmlElement &Engine = Loaded.pWindow->settingsRoot()->GetElement("engine");
    // The dialog edits the element while it is open, then ends as the user chose.
    const auto runDialog = [&](const char *cpChannels, bool bAccept) {
        QDialog Dialog;
        // The zero timer fires once the dialog's event loop runs, so the edit and the closing
        // happen inside runEditDialog. Closing the dialog before that call would not stand for a
        // user's choice.
        QTimer::singleShot(0, &Dialog, [&] {
            Engine.SetAttribute("channels", cpChannels);
            if (bAccept)
                Dialog.accept();
            else
                Dialog.reject();
        });
        return Loaded.pWindow->runEditDialog(Dialog);
    };

    const FileSnapshot Before = Loaded.Places.snapshot();
    EXPECT_FALSE(runDialog("6", false));
    // The channels value "6" is now in memory, but the file still has no such attribute.
    EXPECT_EQ(Loaded.Places.snapshot(), Before);

    // The cancelled edit stays in memory and reaches the file with the next one.
    Engine.AddElement("speakers").SetAttribute("enabled", "1");
    // The value "8" replaces the cancelled "6". The element added outside the dialog goes along
    // because the whole document is written.
    EXPECT_TRUE(runDialog("8", true));
    const std::vector<FlatSettingsElement> Written = flatSettingsFile(Loaded.strConfig);
    EXPECT_EQ(Written, flatSettings(*Loaded.pWindow->settingsRoot()));
    // Three entries: the root, the engine and the new speakers element below it.
    ASSERT_EQ(Written.size(), 3u);
    EXPECT_EQ(Written[1].Attributes, (std::vector<std::string>{"channels=8", "type=" + std::string(2000, 'n')}));
    EXPECT_EQ(Written[2], (FlatSettingsElement{2, "speakers", {"enabled=1"}}));
}
