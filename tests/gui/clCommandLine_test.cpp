/*
 * Feeds whole argument lists to the command-line parser and compares what it makes of each:
 * back-end, format, maximized and no-state settings, configuration file and remaining files. One
 * test walks a table with a row per command line, parsing each row into a new object so that no
 * setting carries over. A row lists the full expected outcome, so a word the parser ignores must
 * leave the other values at their defaults.
 */
#include "gui/clCommandLine.h"

#include <gtest/gtest.h>

namespace
{

struct CommandLineCase
{
    QStringList Args;  // without the program path
    const char *cpBackend;
    int32_t iFormat;
    int32_t iMaximized;
    bool bNoState;
    const char *cpConfig;
    std::vector<const char *> Files;
};

}  // namespace

TEST(CommandLine, ArgumentsAsTheUserWritesThem)
{
    // Option names match by exact case, so --FLAC and --Net are dropped, while the .xml ending
    // matches in either case. That ending counts before the leading dashes: --flac.xml becomes the
    // configuration file and leaves the format at 0. Where options compete, the later one wins, as
    // --wasapi does over --asio.
    const CommandLineCase Cases[] = {
        {{"/music/out", "/music/in", "--flac"}, "", 1, 0, false, "", {"/music/out", "/music/in"}},
        {{"--FLAC", "-flac", "--Net"}, "", 0, 0, false, "", {}},
        {{"X.XML"}, "", 0, 0, false, "X.XML", {}},
        {{"-a.xml"}, "", 0, 0, false, "-a.xml", {}},
        {{"one.xml", "dir/two.Xml", "three"}, "", 0, 0, false, "dir/two.Xml", {"three"}},
        {{"--net"}, "network", 0, 0, false, "", {}},
        {{"--asio", "--wasapi"}, "wasapi", 0, 0, false, "", {}},
        {{"--alsa"}, "alsa", 0, 0, false, "", {}},
        {{"--oss", "--coreaudio"}, "coreaudio", 0, 0, false, "", {}},
        {{"--maximized", "--nostate"}, "", 0, 1, true, "", {}},
        {{"--highdpi", "--fixeddpi", "--nostyle", "-", "--unknown"}, "", 0, 0, false, "", {}},
        {{"--wav"}, "", 2, 0, false, "", {}},
        {{"--aiff"}, "", 3, 0, false, "", {}},
        {{"--dsdiff"}, "", 4, 0, false, "", {}},
        {{"--dsf"}, "", 5, 0, false, "", {}},
        {{"--wavpack", "--dsf", "--wavpack"}, "", 6, 0, false, "", {}},
        {{"--flac.xml"}, "", 0, 0, false, "--flac.xml", {}},
        {{"a b.wav", "--wasapi ", "Ä/ü.flac", "http://host/x.xml?y"}, "", 0, 0, false, "",
         {"a b.wav", "Ä/ü.flac", "http://host/x.xml?y"}},
        {{}, "", 0, 0, false, "", {}},
    };
    for (const CommandLineCase &Case : Cases)
    {
        SCOPED_TRACE(Case.Args.join(' ').toStdString());
        clCommandLine Line;
        Line.Parse(Case.Args);
        EXPECT_STREQ(Line.strBackendOverride.c_str(), Case.cpBackend);
        EXPECT_EQ(Line.iFormatOverride, Case.iFormat);
        EXPECT_EQ(Line.iMaximized, Case.iMaximized);
        EXPECT_EQ(Line.bNoState, Case.bNoState);
        EXPECT_STREQ(Line.strConfigFile.c_str(), Case.cpConfig);
        // A wrong count has to end the test here, because the loop below indexes FileList by the
        // expected length.
        ASSERT_EQ(Line.FileList.size(), Case.Files.size());
        for (size_t i = 0; i < Case.Files.size(); i++)
            EXPECT_STREQ(Line.FileList[i].c_str(), Case.Files[i]);
    }
}
