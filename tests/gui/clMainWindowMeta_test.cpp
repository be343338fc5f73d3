/*
 * Compares what the build put into the program, the meta-object of clMainWindow and the Qt
 * resource tree, with two tables kept by hand. The method table is expanded into lines of text,
 * the meta-object is read back into lines of the same form, and the two lists must agree position
 * by position. The resource table drives two tests: one opens each path and checks its content,
 * the other lists the folders and compares the paths. A change to the window's signals or slots,
 * or to the resources, therefore needs a matching change in a table.
 */
#include "GuiTestSupport.h"

#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QResource>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A method as declared, with its kind as the meta-object names it below;
// bDefault: its last argument has a default, which adds the clone without it
// right after.
struct DeclaredMethod
{
    // Compared as text, so it has to be spelled the way ownMethods() composes it: access, one
    // space, type.
    const char *cpKind;
    // In Qt's normalised form, as methodSignature() returns it: no spaces and no argument names,
    // and an argument taken by const reference appears as the plain type.
    const char *cpSignature;
    bool bDefault;
};

// ownMethods() can also produce "private" and "method" texts. No entry uses them, so a private
// slot or an invokable method added to the window makes the comparison fail.
constexpr const char *SIG = "public signal";
constexpr const char *PRO = "protected slot";
constexpr const char *PUB = "public slot";

// The order counts: moc numbers the signals first and then the slots, each group as declared in
// the class, and the test compares by position. A new slot has to be entered between the same
// neighbours as in the class.
const DeclaredMethod DeclaredMethods[] = {
    {SIG, "trackChanged(QImage,QString,QString,QString,QString,uint,uint,uint,bool,uint,bool,QString,QString,QString)",
     false},
    {SIG, "statusChanged(int,uint,int,int,uint)", false},
    {SIG, "positionChanged(uint,uint,int,int,int,int,uint)", false},
    {SIG, "selectionsChanged(int,int,int,double)", false},
    {SIG, "message(QString,int)", false},
    {PRO, "appAboutToQuit()", false},
    {PRO, "setTransport(clString)", false},
    {PRO, "setTransport2(int,QString)", false},
    {PRO, "startPlay(bool)", true},
    {PRO, "infoRetry()", false},
    {PRO, "networkReply(QNetworkReply*)", false},
    {PUB, "exitTriggered(bool)", true},
    {PUB, "settingsTriggered(bool)", true},
    {PUB, "dsdiffTriggered(bool)", true},
    {PUB, "exportSettingsTriggered(bool)", true},
    {PUB, "importSettingsTriggered(bool)", true},
    {PUB, "convolverTriggered(bool)", true},
    {PUB, "pipelineTriggered(bool)", true},
    {PUB, "balanceTriggered(bool)", true},
    {PUB, "aboutTriggered(bool)", true},
    {PUB, "clearDataTriggered(bool)", true},
    {PUB, "playTriggered(bool)", true},
    {PUB, "pauseTriggered(bool)", true},
    {PUB, "stopTriggered(bool)", true},
    {PUB, "previousTriggered(bool)", true},
    {PUB, "nextTriggered(bool)", true},
    {PUB, "backwardTriggered(bool)", true},
    {PUB, "forwardTriggered(bool)", true},
    {PUB, "convolutionTriggered(bool)", true},
    {PUB, "invertTriggered(bool)", true},
    {PUB, "repeatTriggered(bool)", true},
    {PUB, "repeatChanged(int)", false},
    {PUB, "clearPlaylistTriggered(bool)", true},
    {PUB, "openPlaylistTriggered(bool)", true},
    {PUB, "savePlaylistTriggered(bool)", true},
    {PUB, "activatePlaylistTriggered(bool)", true},
    {PUB, "meterToggled(bool)", true},
    {PUB, "timeClicked(bool)", true},
    {PUB, "remainClicked(bool)", true},
    {PUB, "totalRemainClicked(bool)", true},
    {PUB, "filter20kChanged(int)", false},
    {PUB, "freeRunChanged(int)", false},
    {PUB, "volumeChanged(int)", false},
    {PUB, "browseClicked(int)", false},
    {PUB, "transportSelected(QString,bool)", true},
    {PUB, "playlistAdd(QString,bool)", true},
    {PUB, "playlistRemove(int)", false},
    {PUB, "playlistMoveUp(int)", false},
    {PUB, "playlistMoveDown(int)", false},
    {PUB, "playlistClear()", false},
    {PUB, "trackSelected()", false},
    {PUB, "trackActivated(int)", false},
    {PUB, "trackActivated2(int)", false},
    {PUB, "resamplerChanged(int)", false},
    {PUB, "ditherChanged(int)", false},
    {PUB, "bitsChanged(int)", false},
    {PUB, "formatChanged(int)", false},
    {PUB, "rateChanged(int)", false},
    {PUB, "modeChanged(int)", false},
    {PUB, "sourceEditChanged()", false},
    {PUB, "destinationEditChanged()", false},
    {PUB, "setDisplay(int)", false},
    {PUB, "updateDisplay()", false},
    {PUB, "timerStop()", false},
    {PUB, "timerRestart()", false},
    {PUB, "stopRequest()", false},
    {PUB, "positionUpdated()", false},
    {PUB, "playActivated()", false},
    {PUB, "pauseActivated()", false},
    {PUB, "stopActivated()", false},
    {PUB, "previousActivated()", false},
    {PUB, "nextActivated()", false},
    {PUB, "backwardActivated()", false},
    {PUB, "forwardActivated()", false},
    {PUB, "convolutionActivated()", false},
    {PUB, "invertActivated()", false},
    {PUB, "repeat1Activated()", false},
    {PUB, "repeatAllActivated()", false},
    {PUB, "randomActivated()", false},
    {PUB, "volumeDownActivated()", false},
    {PUB, "volumeUpActivated()", false},
    {PUB, "volumeMuteActivated()", false},
    {PUB, "volumeAdjusted(double)", false},
    {PUB, "positionValueChanged(int)", false},
    {PUB, "configurationLoad(QString)", false},
    {PUB, "splashDone()", false},
};

// A method as "<kind> <signature>", clones marked.
std::string describeMethod(const char *cpKind, const std::string &strSignature, bool bCloned)
{
    // The expected and the actual list are both built here, so their format cannot drift apart.
    // The clone of playTriggered(bool) becomes "public slot playTriggered() (clone)".
    return std::string(cpKind) + " " + strSignature + (bCloned ? " (clone)" : "");
}

// Walks the table in order and gives one line for each entry, or two where bDefault is set. The
// clone must follow its full form at once, since moc gives it the next index.
std::vector<std::string> expectedMethods()
{
    std::vector<std::string> Methods;
    for (const DeclaredMethod &Method : DeclaredMethods)
    {
        Methods.push_back(describeMethod(Method.cpKind, Method.cpSignature, false));
        if (Method.bDefault)
        {
            std::string strClone = Method.cpSignature;
            // Finds where the last argument begins. In "transportSelected(QString,bool)" that is
            // the comma, so "transportSelected(QString" is kept and ")" added; in
            // "startPlay(bool)" it is the parenthesis, so "startPlay" is kept and "()" added. An
            // argument type with a comma of its own, such as a map, would be cut in the wrong
            // place.
            const size_t sizeLast = strClone.find_last_of(",(");
            // The right side is worked out before the assignment, so strClone[sizeLast] still
            // reads the uncut signature.
            strClone = strClone.substr(0, sizeLast) + (strClone[sizeLast] == '(' ? "()" : ")");
            Methods.push_back(describeMethod(Method.cpKind, strClone, true));
        }
    }
    return Methods;
}

// Starts at methodOffset(), the first index that belongs to the class itself, which leaves out
// what it inherits from QMainWindow and its bases. methodCount() includes the inherited methods
// and so serves as the end index, not as a number of own methods.
std::vector<std::string> ownMethods(const QMetaObject &Meta)
{
    std::vector<std::string> Methods;
    for (int i = Meta.methodOffset(); i < Meta.methodCount(); i++)
    {
        const QMetaMethod Method = Meta.method(i);
        const char *cpAccess = Method.access() == QMetaMethod::Public      ? "public"
                               : Method.access() == QMetaMethod::Protected ? "protected"
                                                                           : "private";
        const char *cpType = Method.methodType() == QMetaMethod::Signal ? "signal"
                             : Method.methodType() == QMetaMethod::Slot ? "slot"
                                                                        : "method";
        // The joined temporary string lives until the whole statement ends, so the pointer from
        // c_str() stays valid while describeMethod() copies the text. moc sets the Cloned
        // attribute on the form that lacks a default argument.
        Methods.push_back(describeMethod((std::string(cpAccess) + " " + cpType).c_str(),
                                         Method.methodSignature().toStdString(),
                                         (Method.attributes() & QMetaMethod::Cloned) != 0));
    }
    return Methods;
}

// The kind picks the checks: Png and Icon are decoded as pictures, Icon has further checks on top,
// and Qml is read as text.
enum class eResourceKind
{
    Png,
    Icon,
    Qml
};

struct CompiledResource
{
    // Written with the leading ":/", because the folder test compares it as text with the paths
    // QDirIterator returns.
    const char *cpPath;
    eResourceKind eKind;
    // In pixels. Qml entries hold 0, which is not looked at because their checks end before the
    // size is compared.
    int iWidth, iHeight;
    const char *cpSameAs;  // the resource holding the same picture, or null
};

// An entry whose file is absent fails the content test, and a file without an entry fails the
// folder test. The order is free, as the paths are sorted before they are compared.
const CompiledResource CompiledResources[] = {
    {":/splash.png", eResourceKind::Png, 640, 480, nullptr},
    {":/cover.png", eResourceKind::Png, 264, 264, nullptr},
    {":/programIcon/Tarvanel.ico", eResourceKind::Icon, 128, 128, nullptr},
    {":/files/qml/images/default-cover2.png", eResourceKind::Png, 264, 264, ":/cover.png"},
    {":/files/tarvanel4vantor-splash.png", eResourceKind::Png, 640, 480, ":/splash.png"},
    {":/files/qml/SplashScreen.qml", eResourceKind::Qml, 0, 0, nullptr},
    {":/files/qml/images/company-logo.png", eResourceKind::Png, 480, 178, nullptr},
    {":/files/qml/images/tarvanel-icon.png", eResourceKind::Png, 128, 128, nullptr},
};

}  // namespace

TEST(MainWindowMeta, IdentitySignalsAndSlotsInDeclarationOrder)
{
    const QMetaObject &Meta = clMainWindow::staticMetaObject;
    EXPECT_STREQ(Meta.className(), "clMainWindow");
    // Compares addresses, which works because a class has a single static meta-object.
    EXPECT_EQ(Meta.superClass(), &QMainWindow::staticMetaObject);
    // The count includes inherited properties and the offset is the number of those alone, so
    // equal values mean that the window adds none. The next two lines use the same rule for
    // enumerators and class infos.
    EXPECT_EQ(Meta.propertyCount(), Meta.propertyOffset());
    EXPECT_EQ(Meta.enumeratorCount(), Meta.enumeratorOffset());
    EXPECT_EQ(Meta.classInfoCount(), Meta.classInfoOffset());
    // Vector equality covers length and position, so a missing clone or two swapped slots fail as
    // surely as a changed signature.
    EXPECT_EQ(ownMethods(Meta), expectedMethods());
}

// qt_metacast() looks a class up by name and returns a void pointer already adjusted to that base.
// Each expected value therefore goes through a static_cast to the base before it loses its type.
TEST(MainWindowMeta, CastByName)
{
    clMainWindow Window({"tarvanel"});
    EXPECT_EQ(Window.qt_metacast("clMainWindow"), static_cast<void *>(&Window));
    EXPECT_EQ(Window.qt_metacast("Ui::mainWindow"), static_cast<void *>(static_cast<Ui::mainWindow *>(&Window)));
    // Shows that this base lies at another address than the window. Without the difference, the
    // check above would also pass for a cast that forgot to adjust the pointer.
    EXPECT_NE(static_cast<void *>(static_cast<Ui::mainWindow *>(&Window)), static_cast<void *>(&Window));
    EXPECT_EQ(Window.qt_metacast("QMainWindow"), static_cast<void *>(static_cast<QMainWindow *>(&Window)));
    EXPECT_EQ(Window.qt_metacast("QObject"), static_cast<void *>(static_cast<QObject *>(&Window)));
    // The name has to match in full, so the class without its namespace is not found and the
    // answer is null.
    EXPECT_EQ(Window.qt_metacast("mainWindow"), nullptr);
    EXPECT_EQ(Window.qt_metacast("QTarvanelEngine"), nullptr);
}

TEST(MainWindowResources, EveryPathWithItsKindAndSize)
{
    // Qt reads ico files through a plug-in loaded at run time. Asking for it first separates a
    // missing plug-in from a damaged icon resource.
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("ico")) << "Qt's ico plug-in is missing";
    for (const CompiledResource &Resource : CompiledResources)
    {
        SCOPED_TRACE(Resource.cpPath);
        const QString strPath = QString::fromUtf8(Resource.cpPath);
        QResource Stored(strPath);
        ASSERT_TRUE(Stored.isValid());
        // rcc can leave a file uncompressed when compression gains too little, so this result
        // depends on the file's content as well as on the build options.
        EXPECT_EQ(Stored.compressionAlgorithm(), QResource::ZlibCompression);
        if (Resource.eKind == eResourceKind::Qml)
        {
            // uncompressedData() is needed because data() would return the stored bytes, which are
            // compressed here.
            const QString strScene = QString::fromUtf8(Stored.uncompressedData());
            EXPECT_TRUE(strScene.startsWith("import QtQuick"));
            // Every picture the scene names lies beside it in the tree.
            const QRegularExpression Source(QStringLiteral("source: \"([^\"]+)\""));
            // Counted in the loop's step, once for each match. Without the check for 2 afterwards,
            // a pattern that matched nothing would skip the loop and the test would still pass.
            int iSources = 0;
            // Captured group 1 is the text between the quotes, taken relative to the scene's
            // folder: "images/company-logo.png" would be looked up as
            // ":/files/qml/images/company-logo.png". A path that does not load gives a null image.
            for (auto It = Source.globalMatch(strScene); It.hasNext(); iSources++)
                EXPECT_FALSE(QImage(":/files/qml/" + It.next().captured(1)).isNull());
            EXPECT_EQ(iSources, 2);
            // A scene has no format or size to compare, so the picture checks below are skipped.
            continue;
        }
        QImageReader Reader(strPath);
        EXPECT_EQ(Reader.format(), Resource.eKind == eResourceKind::Icon ? QByteArray("ico") : QByteArray("png"));
        const QImage Picture = Reader.read();
        // The checks below need a decoded picture. A failure here ends the whole test, so the
        // entries after this one are not examined in that run.
        ASSERT_FALSE(Picture.isNull()) << Reader.errorString().toStdString();
        EXPECT_EQ(Picture.size(), QSize(Resource.iWidth, Resource.iHeight));
        if (Resource.eKind == eResourceKind::Icon)
        {
            // A second reader counts from the start of the file, since the first one has already
            // read a picture from it.
            EXPECT_EQ(QImageReader(strPath).imageCount(), 1);
            EXPECT_EQ(Picture.depth(), 32);
            EXPECT_TRUE(Picture.hasAlphaChannel());
        }
        if (Resource.cpSameAs != nullptr)
        {
            // Compares the decoded pictures rather than the stored bytes, so the two files may be
            // packed differently as long as they look the same.
            EXPECT_EQ(Picture, QImage(QString::fromUtf8(Resource.cpSameAs)));
        }
    }
}

// Our folders of the tree hold the eight files and nothing else (Qt keeps
// resources of its own in further folders).
TEST(MainWindowResources, NothingElseInOurFolders)
{
    std::vector<std::string> Expected, Found;
    for (const CompiledResource &Resource : CompiledResources)
        Expected.push_back(Resource.cpPath);
    // The root is listed without its subfolders, which is where Qt's own folders would come in.
    // The other two are searched to their full depth. The three searches do not overlap, so a file
    // cannot be found twice.
    const std::pair<const char *, QDirIterator::IteratorFlag> Folders[] = {
        {":/", QDirIterator::NoIteratorFlags},
        {":/programIcon", QDirIterator::Subdirectories},
        {":/files", QDirIterator::Subdirectories},
    };
    for (const auto &[cpFolder, eFlag] : Folders)
    {
        // QDir::Files keeps the folders themselves out of the list, as the table holds paths of
        // files alone.
        QDirIterator It(QString::fromUtf8(cpFolder), QDir::Files, eFlag);
        while (It.hasNext())
            Found.push_back(It.next().toStdString());
    }
    // QDirIterator promises no particular order, so both lists are sorted before they are
    // compared.
    std::sort(Expected.begin(), Expected.end());
    std::sort(Found.begin(), Found.end());
    EXPECT_EQ(Found, Expected);
}
