/*
 * Checks what the main window tells about the current track: the rich-text album and track labels,
 * the cover picture and the red volume dial. A track comes either from a small audio file typed in
 * as source, or from a one-entry playlist whose attributes give its texts and cover address. The
 * results are read from the widgets, from the trackChanged signal and through the test peer, which
 * should agree. Covers are generated in memory and, for downloads, served by a server inside the
 * test.
 */
#include <QBuffer>
#include <QComboBox>
#include <QDial>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/gui/FrontPanelSupport.h"
#include "tests/gui/SourceTestSupport.h"

namespace
{

const char cpInfoDocument[] = "<settings><engine type=\"null\"/></settings>";

// What a person reads in a rich-text label.
QString shownText(const QLabel *pLabel)
{
    // Parsing the label's HTML turns escaped characters back and line breaks into "\n". A tag text
    // that the label took for markup would lose its brackets here and fail the comparison.
    QTextDocument Document;
    Document.setHtml(pLabel->text());
    return Document.toPlainText();
}

// A GIF of one colour: a two-entry palette and 3-bit codes, a clear code
// before each pixel so that the code width never grows.
QByteArray gifBytes(QSize Size, QColor Colour)
{
    QByteArray Gif("GIF89a");
    // GIF stores 16-bit numbers low byte first: a width of 8 becomes 08 00.
    const auto Le16 = [&](int iValue) {
        Gif.append(char(iValue & 0xFF));
        Gif.append(char(iValue >> 8));
    };
    Le16(Size.width());
    Le16(Size.height());
    // The flag byte announces a global palette of the smallest size, two entries; background index
    // and aspect ratio stay 0.
    Gif.append(char(0x80)).append(char(0)).append(char(0));
    // Entry 0 is the picture's colour, and the pixel codes below refer to it; entry 1 is black and
    // fills the palette up.
    Gif.append(char(Colour.red())).append(char(Colour.green())).append(char(Colour.blue()));
    Gif.append(char(0)).append(char(0)).append(char(0));
    // The image descriptor: offset 0,0, the full size, then a flag byte of 0 for no local palette
    // and no interlacing.
    Gif.append(char(0x2C));
    Le16(0);
    Le16(0);
    Le16(Size.width());
    Le16(Size.height());
    Gif.append(char(0));
    Gif.append(char(2));  // minimum code size: clear 4, end 5
    QByteArray Codes;
    uint32_t uBits = 0;
    int iCount = 0;
    // Packs 3-bit codes from the lowest bit up and moves each full byte out. Codes 4, 0, 4 give 4
    // + (4 << 6) = 0x104 in 9 bits: byte 0x04 goes out and one bit, a 1, waits for the next code.
    const auto Put = [&](uint32_t uCode) {
        uBits |= uCode << iCount;
        iCount += 3;
        while (iCount >= 8)
        {
            Codes.append(char(uBits & 0xFF));
            uBits >>= 8;
            iCount -= 8;
        }
    };
    for (int i = 0; i < Size.width() * Size.height(); i++)
    {
        // The clear code empties the decoder's table, so the code after it is a plain palette
        // index and stays 3 bits wide.
        Put(4);
        Put(0);
    }
    // The end code may leave a part of a byte. For 8x6 there are 48 * 2 + 1 = 97 codes or 291
    // bits, which is 36 bytes and 3 bits, so a 37th byte must be written.
    Put(5);
    if (iCount > 0)
        Codes.append(char(uBits & 0xFF));
    // A data block states its length in one byte, so it holds at most 255 bytes; mid() returns a
    // shorter last block.
    for (int iAt = 0; iAt < Codes.size(); iAt += 255)
    {
        const QByteArray Block = Codes.mid(iAt, 255);
        Gif.append(char(Block.size())).append(Block);
    }
    // An empty block ends the pixel data and 0x3B ends the file.
    Gif.append(char(0)).append(char(0x3B));
    return Gif;
}

// A picture (8x6 unless told) of one colour in the given format's bytes.
QByteArray pictureBytes(const char *cpFormat, QSize Size = QSize(8, 6))
{
    const QColor Colour(200, 40, 40);
    // Qt reads GIF but has no writer for it, so these bytes are made by hand.
    if (qstrcmp(cpFormat, "GIF") == 0)
        return gifBytes(Size, Colour);
    QImage Image(Size, QImage::Format_RGB32);
    Image.fill(Colour);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, cpFormat);
    return Bytes;
}

// Returns void because ASSERT_TRUE needs that; a failure leaves this helper but not the calling
// test. The file is closed, and so flushed, on return.
void writeFile(const QString &strPath, const QByteArray &Bytes)
{
    QFile File(strPath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
}

bool dialIsRed(const clMainWindow &W)
{
    // Names the Active group, so the answer does not hang on whether the window has the focus.
    return W.dialVolume->palette().color(QPalette::Active, QPalette::Button) == QColor(Qt::red);
}

// A playlist of one entry that is the transport, its texts and picture from
// the attributes.
void selectPlaylistOf(clFrontPanel &P, const std::vector<std::pair<const char *, std::string>> &Attributes)
{
    // An empty source text makes the playlist the transport, which must hold before the entry is
    // loaded.
    typeInto(P.Window().comboBoxSource, QString());
    ASSERT_TRUE(P.Engine().IsPlaylistTransport());
    ASSERT_TRUE(P.Engine().PlaylistLoad(playlistOf({Attributes})));
}

}  // namespace

TEST(MainWindowTrackInfo, NewSourceResetsBothPanels)
{
    QTemporaryDir Dir;
    makeFlac(Dir.filePath(QStringLiteral("song.flac")), 0.5, {QStringLiteral("ALBUM=Blue"), QStringLiteral("TITLE=One")});
    clFrontPanel P(cpInfoDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    // The spy has to exist before the source is typed, as that is what emits the signal.
    QSignalSpy Changed(&W, &clMainWindow::trackChanged);
    typeInto(W.comboBoxSource, Dir.path());
    const QString strAlbum = shownText(W.labelAlbum);
    const QString strTrack = shownText(W.labelTrack);
    EXPECT_TRUE(W.labelAlbum->text().startsWith(QStringLiteral("<!DOCTYPE html><html><head><meta name=\"qrichtext\" content=\"1\" /></head><body>")));
    EXPECT_TRUE(W.labelTrack->text().endsWith(QStringLiteral("</body></html>")));
    // Tags the file lacks, such as the artist, leave their caption with nothing after it.
    EXPECT_TRUE(strAlbum.startsWith(QStringLiteral("Track: 00 / 00\nArtist: \nAlbum: Blue\n\nMode: "))) << strAlbum.toStdString();
    EXPECT_TRUE(strAlbum.endsWith(QStringLiteral("Limited / Apod: 0 / 0"))) << strAlbum.toStdString();
    EXPECT_TRUE(strTrack.startsWith(QStringLiteral("Time: 00:00\n"))) << strTrack.toStdString();
    EXPECT_TRUE(strTrack.contains(QStringLiteral("Song: One\n"))) << strTrack.toStdString();
    EXPECT_TRUE(strTrack.endsWith(QStringLiteral("Format: 8k / 16 / 1"))) << strTrack.toStdString();
    ASSERT_EQ(Changed.count(), 1);
    // Argument 4 carries the song's title and 5 the sample rate in Hz, which the track label
    // shortens to "8k".
    EXPECT_EQ(Changed.at(0).at(4).toString(), QStringLiteral("One"));
    EXPECT_EQ(Changed.at(0).at(5).toUInt(), 8000u);
    EXPECT_EQ(Changed.at(0).at(8).toBool(), false);
    EXPECT_EQ(Changed.at(0).at(10).toBool(), true);
}

TEST(MainWindowTrackInfo, FormatLinesOfSourceAndOutput)
{
    QTemporaryDir Dir;
    const QString strPcm = Dir.filePath(QStringLiteral("pcm"));
    const QString strFloat = Dir.filePath(QStringLiteral("float"));
    QDir().mkdir(strPcm);
    QDir().mkdir(strFloat);
    runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                                    QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
                                    strPcm + QStringLiteral("/tone.flac"), QStringLiteral("trim"), QStringLiteral("0"),
                                    QStringLiteral("0.2")});
    // A float file, whose sample width must be shown as "32f" and not as "32".
    runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("96000"), QStringLiteral("-c"),
                                    QStringLiteral("2"), QStringLiteral("-e"), QStringLiteral("floating-point"),
                                    QStringLiteral("-b"), QStringLiteral("32"), strFloat + QStringLiteral("/tone.wav"),
                                    QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("0.2")});
    clFrontPanel P(cpInfoDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    struct Case
    {
        QString strSource;
        uint uiRate;
        const char *cpFormat;
    };
    // The part after the arrow is the output's format. Rate 0 drops it although 24 bits and 2
    // channels are still passed, while equal rates, 96k to 96k, keep it.
    const Case Cases[] = {
        {strPcm, 352800, "Format: 44.1k / 16 / 2 \u2192 352.8k / 24 / 2"},
        {strPcm, 0, "Format: 44.1k / 16 / 2"},
        {strFloat, 96000, "Format: 96k / 32f / 2 \u2192 96k / 24 / 2"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpFormat);
        typeInto(W.comboBoxSource, C.strSource);
        W.showTimeInfo(QStringLiteral("01:02"), C.uiRate, 24, 2);
        EXPECT_TRUE(shownText(W.labelTrack).endsWith(QString::fromUtf8(C.cpFormat))) << shownText(W.labelTrack).toStdString();
    }
}

TEST(MainWindowTrackInfo, MqaStreamsNameTheirOriginalRate)
{
    struct Case
    {
        const char *cpExtra;
        const char *cpEnding;
    };
    // The number in extra_info is the rate in Hz, shown in thousands: 352800 gives "352.8k". With
    // 0 the mark stands without a rate.
    for (const Case &C : {Case{"352800", "[MQA 352.8k]"}, Case{"0", "[MQA]"}})
    {
        SCOPED_TRACE(C.cpEnding);
        clFrontPanel P(cpInfoDocument);
        answerSplices(P.Engine());
        selectPlaylistOf(P, {{"uri", "http://127.0.0.1:9/mqa.flac"}, {"features", "1"}, {"extra_info", C.cpExtra}});
        P.Window().loadTrackImage(1);
        // Output rate 0 keeps the arrow part away, so the label ends with the source's format and
        // the mark.
        P.Window().showTimeInfo(QStringLiteral("00:00"), 0, 0, 0);
        // The format fields come from the entry's reader, not open here.
        EXPECT_TRUE(shownText(P.Window().labelTrack).endsWith(QStringLiteral(" / 0 ") + QString::fromUtf8(C.cpEnding)))
            << shownText(P.Window().labelTrack).toStdString();
    }
}

TEST(MainWindowTrackInfo, RisingLimitedCountTurnsTheDialRed)
{
    clFrontPanel P(cpInfoDocument);
    clMainWindow &W = P.Window();
    const QPalette Normal = W.dialVolume->palette();
    struct Step
    {
        uint uiLimited;
        bool bRed;
    };
    // Play and Stop start the count again at 0.
    const Step Steps[] = {{3, true}, {5, true}, {5, false}, {4, false}, {0, false}, {1, true}};
    // The dial turns red when the count is above the previous one: 3 after 0 and 5 after 3 do, a
    // second 5 and the fall to 4 do not. The count is stored on a fall too; if the highest were
    // kept, the last step, 1 after 0, would stay normal.
    for (const Step &S : Steps)
    {
        SCOPED_TRACE(S.uiLimited);
        // Undoes the red of an earlier step, which would otherwise hide that this step left the
        // dial alone.
        W.dialVolume->setPalette(Normal);
        W.showTrackInfo(QStringLiteral("01 / 02"), S.uiLimited, 7);
        EXPECT_EQ(dialIsRed(W), S.bRed);
        EXPECT_EQ(P.Peer().LastLimited(), S.uiLimited);
    }
    EXPECT_TRUE(shownText(W.labelAlbum).endsWith(QStringLiteral("Limited / Apod: 1 / 7")));
    // Leaves 9 as the stored count. The 2 shown after the stop is lower, so it can turn the dial
    // red only if stopTriggered() put the count back to 0.
    W.showTrackInfo(QStringLiteral("01 / 02"), 9, 0);
    W.stopTriggered(false);
    W.dialVolume->setPalette(Normal);
    W.showTrackInfo(QStringLiteral("01 / 02"), 2, 0);
    EXPECT_TRUE(dialIsRed(W));
}

TEST(MainWindowTrackInfo, TagTextsShowAsTheyAre)
{
    QTemporaryDir Dir;
    // The values look like markup on purpose: they must be escaped before they go into the
    // rich-text labels.
    makeFlac(Dir.filePath(QStringLiteral("song.flac")), 0.5,
             {QStringLiteral("ARTIST=<b>&"), QStringLiteral("ALBUMARTIST=<i>x</i>"), QStringLiteral("GENRE=a<br>b")});
    clFrontPanel P(cpInfoDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    typeInto(W.comboBoxSource, Dir.path());
    // The album label takes the album artist and the track label the track's artist, so the two
    // tags differ to show a mix-up.
    EXPECT_TRUE(shownText(W.labelAlbum).contains(QStringLiteral("Artist: <i>x</i>\n")));
    EXPECT_TRUE(shownText(W.labelTrack).contains(QStringLiteral("Artist: <b>&\n")));
    EXPECT_TRUE(shownText(W.labelTrack).contains(QStringLiteral("Genre: a<br>b\tDate: ")));
}

TEST(MainWindowTrackInfo, FolderCoversDecodeAndBadBytesClearThePicture)
{
    QTemporaryDir Dir;
    struct Case
    {
        const char *cpFile;
        const char *cpFormat;  // null: bytes that are no picture
        const char *cpDebug;   // null: none expected
    };
    // Bad bytes are reported under the format that the file's extension promises.
    const Case Cases[] = {
        {"cover.jpg", "JPEG", nullptr},
        {"cover.png", "PNG", nullptr},
        {"folder.gif", "GIF", nullptr},
        {"cover.jpg", nullptr, "failed to load JPEG track image"},
        {"cover.png", nullptr, "failed to load PNG track image"},
        {"cover.gif", nullptr, "failed to load GIF track image"},
    };
    clFrontPanel P(cpInfoDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    int iFolder = 0;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::string(C.cpFile) + (C.cpFormat != nullptr ? " good" : " bad"));
        // A folder of its own for each case, so the source text changes every time and no cover of
        // an earlier case is found.
        const QString strFolder = Dir.filePath(QString::number(iFolder++));
        QDir().mkdir(strFolder);
        makeFlac(strFolder + QStringLiteral("/song.flac"), 0.2);
        // The cover must be in place before the folder is typed in, as its picture is looked up
        // then.
        writeFile(strFolder + QLatin1Char('/') + QString::fromUtf8(C.cpFile),
                  C.cpFormat != nullptr ? pictureBytes(C.cpFormat)
                                        : QByteArray("no picture at all"));
        QSignalSpy Changed(&W, &clMainWindow::trackChanged);
        clQtWarnings Debug;
        typeInto(W.comboBoxSource, strFolder);
        ASSERT_EQ(Changed.count(), 1);
        // Argument 0 is the picture handed to listeners; it has to match the one the window keeps.
        const QImage Sent = Changed.at(0).at(0).value<QImage>();
        if (C.cpFormat != nullptr)
        {
            EXPECT_EQ(P.Peer().Cover().size(), QSize(8, 6));
            // JPEG is lossy, so the red of 200 is checked against a bound and not for equality.
            EXPECT_EQ(QColor(P.Peer().Cover().pixel(3, 3)).red() > 150, true);
            EXPECT_EQ(W.labelPicture->pixmap(Qt::ReturnByValue).size(), QSize(8, 6));
            EXPECT_EQ(Sent.size(), QSize(8, 6));
            EXPECT_TRUE(Debug.Debug.filter(QStringLiteral("track image")).isEmpty());
        }
        else
        {
            // A cover that cannot be decoded leaves the picture empty: neither the previous case's
            // cover nor the built-in one appears.
            EXPECT_TRUE(P.Peer().Cover().isNull());
            EXPECT_TRUE(W.labelPicture->pixmap(Qt::ReturnByValue).isNull());
            EXPECT_TRUE(Sent.isNull());
            EXPECT_EQ(Debug.Debug.filter(QStringLiteral("track image")), QStringList{QString::fromUtf8(C.cpDebug)});
        }
    }

    // No picture at all: the built-in one.
    const QString strBare = Dir.filePath(QStringLiteral("bare"));
    // A folder without a cover file differs from one with a bad file: here the window falls back
    // to its built-in resource.
    QDir().mkdir(strBare);
    makeFlac(strBare + QStringLiteral("/song.flac"), 0.2);
    typeInto(W.comboBoxSource, strBare);
    EXPECT_EQ(P.Peer().Cover(), QImage(QStringLiteral(":/cover.png")));
}

TEST(MainWindowTrackInfo, CoverAddressesAreFetchedOverHttpOnly)
{
    clCoverServer Server;
    ASSERT_TRUE(Server.isListening());
    const QByteArray Png = pictureBytes("PNG");
    Server.Serve(QStringLiteral("/cover.png"), Png);
    // Answers after 1500 ms and measures 4x4, so its late arrival could not be taken for the 8x6
    // picture of the later request.
    Server.Serve(QStringLiteral("/slow.png"), pictureBytes("JPEG", QSize(4, 4)), 1500);
    Server.Serve(QStringLiteral("/second.png"), Png);
    clFrontPanel P(cpInfoDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    const QImage Previous(QStringLiteral(":/cover.png"));
    selectPlaylistOf(P, {{"uri", "http://127.0.0.1:9/a.flac"}});
    // Without a cover address the entry gets the built-in picture, a known start for the steps
    // below.
    W.loadTrackImage(1);
    ASSERT_EQ(P.Peer().Cover(), Previous);

    // The address of the picture: the old one stays until the reply is in.
    selectPlaylistOf(P, {{"uri", "http://127.0.0.1:9/a.flac"}, {"cover", Server.Address(QStringLiteral("/cover.png")).toStdString()}});
    // Created after the first load, so it counts two signals: one from the load itself and one
    // when the downloaded picture is in.
    QSignalSpy Changed(&W, &clMainWindow::trackChanged);
    W.loadTrackImage(1);
    EXPECT_EQ(P.Peer().Cover(), Previous);
    EXPECT_EQ(W.labelPicture->pixmap(Qt::ReturnByValue).size(), Previous.size());
    // The reply arrives through the event loop; the size tells the new picture from the built-in
    // one.
    EXPECT_TRUE(waitUntil([&] { return P.Peer().Cover().size() == QSize(8, 6); }));
    EXPECT_EQ(W.labelPicture->pixmap(Qt::ReturnByValue).size(), QSize(8, 6));
    ASSERT_EQ(Changed.count(), 2);
    EXPECT_EQ(Changed.last().at(0).value<QImage>().size(), QSize(8, 6));

    // A failed download leaves no picture.
    selectPlaylistOf(P, {{"uri", "http://127.0.0.1:9/a.flac"}, {"cover", Server.Address(QStringLiteral("/missing.png")).toStdString()}});
    W.loadTrackImage(1);
    // The download's failure empties the picture; unlike an entry without an address, it does not
    // bring the built-in one.
    EXPECT_TRUE(waitUntil([&] { return P.Peer().Cover().isNull(); }));
    EXPECT_TRUE(W.labelPicture->pixmap(Qt::ReturnByValue).isNull());

    // A slow reply for an earlier request changes nothing once a later one
    // was made.
    selectPlaylistOf(P, {{"uri", "http://127.0.0.1:9/a.flac"}, {"cover", Server.Address(QStringLiteral("/slow.png")).toStdString()}});
    // No wait follows, so this request is still open when the next one is made.
    W.loadTrackImage(1);
    selectPlaylistOf(P, {{"uri", "http://127.0.0.1:9/a.flac"}, {"cover", Server.Address(QStringLiteral("/second.png")).toStdString()}});
    W.loadTrackImage(1);
    EXPECT_TRUE(waitUntil([&] { return P.Peer().Cover().size() == QSize(8, 6); }));
    const QImage Second = P.Peer().Cover();
    // Longer than the slow reply's 1500 ms, so that reply has had time to come in and be ignored.
    QTest::qWait(2500);
    EXPECT_EQ(P.Peer().Cover(), Second);
    // One request each for the first cover, the missing one, the slow one and the second one.
    EXPECT_EQ(Server.Requests(), 4);

    // Other schemes are not fetched: the built-in picture.
    for (const char *cpAddress : {"file:///etc/passwd", "ftp://127.0.0.1/c.png"})
    {
        SCOPED_TRACE(cpAddress);
        clQtWarnings Debug;
        selectPlaylistOf(P, {{"uri", "http://127.0.0.1:9/a.flac"}, {"cover", cpAddress}});
        W.loadTrackImage(1);
        // The window still held the downloaded 8x6 cover, so the built-in picture must have been
        // set by this load.
        EXPECT_EQ(P.Peer().Cover(), Previous);
        EXPECT_EQ(Debug.Debug.filter(QStringLiteral("track image")),
                  QStringList{QStringLiteral("track image address not fetched: ") + QString::fromUtf8(cpAddress)});
    }
    QTest::qWait(100);
    // The count is still that of the four downloads above: the two refused addresses added none.
    EXPECT_EQ(Server.Requests(), 4);
}
