/*
 * Parses small INI texts with clIniFile and compares the outcome as one line of text. Fill puts a
 * text into the clAlloc block that Parse reads, and Dump writes the resulting maps back out,
 * file-level pairs first. A whole parse is thus checked by one string comparison.
 */
#include "system/clIniFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// The block gets exactly the bytes of the text with no terminator, so Parse has to stop by size.
// An empty text skips the copy.
void Fill(clAlloc &block, const std::string &strText)
{
    block.SetSize(static_cast<int32_t>(strText.size()));
    if (!strText.empty())
        std::memcpy(block.GetPtr(), strText.data(), strText.size());
}

// Pairs come out in the order of the map, not of the text, so 'KEY' stands before 'key'.
std::string DumpValues(const clIniSection &section)
{
    std::string strOut;
    for (const auto &pair : section.mapValues)
        strOut += std::string(strOut.empty() ? "" : ",") + "'" + pair.first.c_str() + "'='" + pair.second.c_str() + "'";
    return strOut;
}

// File-level pairs, then "[name]" and the pairs of each section.
std::string Dump(const clIniFile &ini)
{
    // The file object itself serves as a section here, which yields the pairs outside any named
    // section.
    std::string strOut = DumpValues(ini);
    for (const auto &section : ini.mapSections)
        strOut += std::string(" [") + section.first.c_str() + "]" + DumpValues(section.second);
    return strOut;
}

}  // namespace

TEST(clIniFile, ParsesSectionsAndPairs)
{
    // Lower-casing touches section names and keys but not values, and so merges [A] with [a]. A
    // header followed by other text is ignored, and its pairs stay in the section before. An empty
    // header leads back to file level, and a section without pairs does not appear.
    struct
    {
        std::string strText;
        bool bLowerCase;
        std::string strDump;
    } cases[] = {
        {"[Playlist]\nFile1=C:\\a.flac\n", true, " [playlist]'file1'='C:\\a.flac'"},
        {"[Playlist]\r\nFile1=a.flac\r\nTitle1=A\r\nNumberOfEntries=1\r\nVersion=2", true,
         " [playlist]'file1'='a.flac','numberofentries'='1','title1'='A','version'='2'"},
        {"\xEF\xBB\xBF[playlist]\rfile1=x\r\rlength1=-1", false, " [playlist]'file1'='x','length1'='-1'"},
        {"[s]\n  key  =  some value  \n", false, " [s]'key'='some value'"},
        {"[s]\na=b=c\nkey=\n\tk2 = \t\n", false, " [s]'a'='b=c','k2'='','key'=''"},
        {"[s]\n=value\nnovalue\n", false, ""},
        {"[s]\n\x01=v\n\x01\x7F\t=w\nk=1\n", false, " [s]'k'='1'"},  // keys that trim to nothing
        {"\x01=v\n", false, ""},
        {"[s]\n; note\n# note\n   ; indented\n\t# indented\nkey=value ; note\n", false, " [s]'key'='value ; note'"},
        {"[a]\nk=1\n[section] ; note\nj=2\n", false, " [a]'j'='2','k'='1'"},
        {"[ name ]\nk=v\n", false, " [ name ]'k'='v'"},
        {"top=1\n[]\nalso=2\n[s]\nin=3\n", false, "'also'='2','top'='1' [s]'in'='3'"},
        {"[a]\n[b]\nk=v\n", false, " [b]'k'='v'"},
        {"[a]\nx=1\n[b]\ny=2\n[a]\nz=3\n", false, " [a]'x'='1','z'='3' [b]'y'='2'"},
        {"[a]\nk=first\nk=second\n", false, " [a]'k'='second'"},
        {"[A]\nKey=1\n[a]\nkey=2\nKEY=3\n", false, " [A]'Key'='1' [a]'KEY'='3','key'='2'"},
        {"[A]\nKey=1\n[a]\nkey=2\nKEY=3\n", true, " [a]'key'='3'"},
        {"", false, ""},
        {"\n\r\n  \n", false, ""},
    };
    for (const auto &c : cases)
    {
        // Fresh objects for each case matter, because file-level pairs survive a further Parse.
        clAlloc block;
        Fill(block, c.strText);
        clIniFile ini;
        ini.Parse(block, c.bLowerCase);
        EXPECT_EQ(Dump(ini), c.strDump) << c.strText;
    }
}

TEST(clIniFile, SecondParseReplacesSectionsAndKeepsFileLevelPairs)
{
    clIniFile ini;
    clAlloc block;
    Fill(block, "keep=1\nchange=old\n[s]\nk=v\n");
    ini.Parse(block, false);
    // The last pair has no line break and must still be read.
    Fill(block, "change=new\n[t]\nj=w");
    ini.Parse(block, false);
    EXPECT_EQ(Dump(ini), "'change'='new','keep'='1' [t]'j'='w'");

    // The maps' own lookups serve the callers.
    EXPECT_EQ(ini.mapSections.find(clString("s")), ini.mapSections.end());
    EXPECT_STREQ(ini.mapSections[clString("t")].mapValues[clString("j")].c_str(), "w");
}
