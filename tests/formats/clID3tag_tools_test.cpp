// Tags written by LAME read by us, and ours read by mpg123's tag dumper.
#include "formats/clID3tag.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/system/TempFolder.h"
#include "tests/TestFiles.h"

namespace id3tag_tools_test
{

namespace
{

// Only the command's standard output comes back; its exit status is dropped. A failed popen gives
// an empty string, so callers must judge success by what the command produced.
std::string Shell(const std::string &strCommand)
{
    std::string strOut;
    FILE *fp = popen(strCommand.c_str(), "r");
    if (fp == nullptr)
        return strOut;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        strOut.append(buf, n);
    pclose(fp);
    return strOut;
}

std::vector<uint8_t> ReadFile(const std::string &strPath)
{
    return ReadFileBytes(strPath);
}

// A short stereo tone as MP3, LAME's options added to its command.
std::string MakeMp3(const TempFolder &Dir, const std::string &strName, const std::string &strOptions)
{
    const std::string strRaw = Dir.Path("tone.raw"), strMp3 = Dir.Path(strName);
    Shell("sox -q -n -r 44100 -c 2 -b 16 -e signed -t raw '" + strRaw + "' synth 0.2 sine 440");
    // The raw file has no header, so these switches must repeat the rate, width, sign and channels
    // given to sox. strOptions goes in unquoted for the shell to split, so callers quote values
    // that contain spaces.
    Shell("lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m s " + strOptions + " '" + strRaw +
        "' '" + strMp3 + "' 2>/dev/null");
    return strMp3;
}

}  // namespace

TEST(clID3tagTools, ReadsLameTags)
{
    TempFolder Dir;
    const std::string strMp3 = MakeMp3(Dir, "tagged.mp3",
                                       "--add-id3v2 --tt 'Title One' --ta 'The Artist' --tl 'An Album' --ty 1999 "
                                       "--tn 3/12 --tc 'a comment' --tv 'TXXX=REPLAYGAIN_TRACK_GAIN=-6.50 dB'");
    const std::vector<uint8_t> File = ReadFile(strMp3);
    ASSERT_GT(File.size(), 10u) << "lame did not run";
    clID3tag tag;
    // The ten header bytes come first because GetSize() supplies the length passed to Parse(); the
    // check between them keeps that length inside the buffer.
    tag.ParseHeader(File.data(), 10);
    ASSERT_LE(tag.GetSize(), File.size());
    tag.Parse(File.data(), tag.GetSize());
    EXPECT_EQ(tag.usVersion, 0x0300);
    EXPECT_STREQ(tag.GetTitle().c_str(), "Title One");
    EXPECT_STREQ(tag.GetArtist().c_str(), "The Artist");
    EXPECT_STREQ(tag.GetAlbum().c_str(), "An Album");
    EXPECT_STREQ(tag.GetDate().c_str(), "1999");
    // The command passed "3/12"; only the part before the slash is expected here.
    EXPECT_EQ(tag.GetTrackNumber(), 3);
    EXPECT_DOUBLE_EQ(tag.GetTrackGain(), -6.5);
}

TEST(clID3tagTools, Mpg123ReadsOurTags)
{
    TempFolder Dir;
    std::vector<uint8_t> Audio = ReadFile(MakeMp3(Dir, "plain.mp3", ""));
    // This also guards the reads of bytes 0 to 9 below.
    ASSERT_GT(Audio.size(), 10u) << "lame did not run";
    // Drop the encoder's own tag, if any, so ours is the file's only one.
    if (Audio[0] == 'I' && Audio[1] == 'D' && Audio[2] == '3')
    {
        // The size field holds seven bits per byte and leaves out the ten-byte header: bytes 0, 0,
        // 2, 1 give 2 * 128 + 1 = 257, so 267 bytes are dropped.
        const size_t sizeTag = 10 + (size_t(Audio[6]) << 21 | size_t(Audio[7]) << 14 | size_t(Audio[8]) << 7 | Audio[9]);
        Audio.erase(Audio.begin(), Audio.begin() + std::ptrdiff_t(sizeTag));
    }
    clID3tag tag;
    // The check mark lies outside Latin-1, so the title needs a Unicode text encoding to survive.
    tag.SetTitle("T\xC3\xAFtle \xE2\x9C\x93");
    tag.SetArtist("Art\xC3\xA9");
    tag.SetAlbumArtist("Various");
    tag.SetAlbum("Album");
    tag.SetGenre("Jazz");
    tag.SetDate("2001-05-03");
    tag.SetTrackNumber(7);
    tag.Serialize();
    const std::string strOurs = Dir.Path("ours.mp3");
    {
        // The inner scope closes the stream, so the whole file is flushed before the dumper opens
        // it.
        std::ofstream out(strOurs, std::ios::binary);
        out.write(reinterpret_cast<const char *>(tag.GetBuffer()), tag.GetBufferSize());
        out.write(reinterpret_cast<const char *>(Audio.data()), std::streamsize(Audio.size()));
    }
    // The UTF-8 locale lets the non-ASCII text be matched byte for byte; error output is merged in
    // so a failure message shows it.
    const std::string strDump = Shell("LC_ALL=C.UTF-8 mpg123-id3dump '" + strOurs + "' 2>&1");
    for (const char *cpLine : {"Title: T\xC3\xAFtle \xE2\x9C\x93", "Artist: Art\xC3\xA9", "Album: Album", "Genre: Jazz",
                               "TPE2 language()\n Various", "TRCK language()\n 7", "TDRL language()\n 2001-05-03"})
        EXPECT_NE(strDump.find(cpLine), std::string::npos) << cpLine << "\n" << strDump;
}

}  // namespace id3tag_tools_test
