// Comparison, search, tokens and editing of clString.
#include "core/clString.h"

#include "core/clAlloc.h"
#include "core/clException.h"
#include "tests/core/CoreTestSupport.h"

#include <clocale>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

// Copies into std::string, so whole lists can be compared with ==. Going through c_str() means
// that text after an embedded NUL would be lost.
std::vector<std::string> Texts(const std::vector<clString> &v)
{
    std::vector<std::string> vOut;
    for (const auto &s : v)
        vOut.emplace_back(s.c_str());
    return vOut;
}

// Compare() returns just -1, 0 or 1. The byte 0xC3 is 195 and sorts after 'a' (97); read as a
// signed char it would be negative and sort before it.
TEST(clStringCompare, BytesCompareUnsigned)
{
    const struct
    {
        const char *cpThis;
        const char *cpOther;
        int iExpect;
    } cases[] = {
        {"ab", "abc", -1}, {"abc", "ab", 1},   {"\xC3\xA9", "a", 1}, {"a", "\xC3\xA9", -1},
        {"", "", 0},       {"abc", "abc", 0}, {"abd", "abc", 1},    {"", "a", -1},
        {"A", "a", -1},
    };
    // The equality and ordering calls are derived from the same expected sign, so they cannot
    // drift apart from Compare().
    for (const auto &c : cases)
    {
        const clString s(c.cpThis);
        EXPECT_EQ(s.Compare(c.cpOther), c.iExpect) << c.cpThis << " / " << c.cpOther;
        EXPECT_EQ(s.Equals(c.cpOther), c.iExpect == 0);
        EXPECT_EQ(s.Equals(clString(c.cpOther)), c.iExpect == 0);
        EXPECT_EQ(s.Differs(clString(c.cpOther)), c.iExpect != 0);
        EXPECT_EQ(s.DiffersText(c.cpOther), c.iExpect != 0);
        EXPECT_EQ(s < clString(c.cpOther), c.iExpect < 0);
    }
    EXPECT_TRUE(clString().IsEmpty());
    EXPECT_FALSE(clString("x").IsEmpty());

    // Maps keyed by clString follow the byte order.
    std::map<clString, int> m;
    // Inserted out of order, with upper case, an empty key and a non-ASCII key: 'B' (66) has to
    // come before 'a' (97), and 0xC3 last.
    for (const char *cp : {"\xC3\xA9", "b", "", "ab", "a", "B"})
        m[clString(cp)] = 0;
    std::vector<std::string> vKeys;
    for (const auto &kv : m)
        vKeys.emplace_back(kv.first.c_str());
    EXPECT_EQ(vKeys, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xC3\xA9"}));
}

// Unlike Compare(), CaseCompare() returns the difference of the first unequal bytes after folding.
// For "abc" against "ab" that is 'c' minus the terminating NUL, 99.
TEST(clStringCompare, CaseFoldingTouchesAsciiLettersOnly)
{
    // 0xA9 and 0x89 differ by 32, as do '{' and '[', which is also the distance between upper and
    // lower case letters. Folding by that bit alone would make these pairs equal.
    const struct
    {
        const char *cpThis;
        const char *cpOther;
        int iExpect;
    } cases[] = {
        {"ReplayGain", "REPLAYGAIN", 0},
        {"\xC3\xA9", "\xC3\x89", 0xA9 - 0x89},  // e acute and E acute differ
        {"a", "B", 'a' - 'b'},
        {"abc", "ab", 'c'},
        {"[", "{", '[' - '{'},  // not letters: no folding
        {"", "", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clString(c.cpThis).CaseCompare(c.cpOther), c.iExpect) << c.cpThis;
}

TEST(clStringCompare, PrefixesAndSuffixes)
{
    const struct
    {
        const char *cpThis;
        const char *cpArg;
        bool bBegins, bCaseBegins, bEnds, bCaseEnds;
    } cases[] = {
        {"abc", "", true, true, true, true},
        {"", "", true, true, true, true},
        {"abc", "abcd", false, false, false, false},
        {"abc", "ab", true, true, false, false},
        {"abc", "bc", false, false, true, true},
        {"Track.FLAC", ".flac", false, false, false, true},
        {"HTTP://host", "http://", false, true, false, false},
        {"abc", "abc", true, true, true, true},
        {"", "a", false, false, false, false},
    };
    // An empty argument matches at both ends, even on an empty string, and an argument longer than
    // the text matches at neither.
    for (const auto &c : cases)
    {
        const clString s(c.cpThis);
        EXPECT_EQ(s.BeginsWith(c.cpArg), c.bBegins) << c.cpThis << " / " << c.cpArg;
        EXPECT_EQ(s.CaseBeginsWith(c.cpArg), c.bCaseBegins) << c.cpThis << " / " << c.cpArg;
        EXPECT_EQ(s.EndsWith(c.cpArg), c.bEnds) << c.cpThis << " / " << c.cpArg;
        EXPECT_EQ(s.CaseEndsWith(c.cpArg), c.bCaseEnds) << c.cpThis << " / " << c.cpArg;
    }
    EXPECT_FALSE(clString().EndsWithChar('a'));
    // An empty string has no last character, so even NUL does not match.
    EXPECT_FALSE(clString().EndsWithChar('\0'));
    EXPECT_TRUE(clString("path/").EndsWithChar('/'));
    EXPECT_FALSE(clString("path").EndsWithChar('/'));
}

TEST(clStringSearch, FindRFindFindString)
{
    const clString s("a/b/c");
    EXPECT_EQ(s.Find('/'), 1);
    EXPECT_EQ(s.RFind('/'), 3);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.RFind('x'), -1);
    // The terminating NUL counts as findable and is reported at the length, 5.
    EXPECT_EQ(s.Find('\0'), 5);
    EXPECT_EQ(s.FindString("b/c"), 2);
    EXPECT_EQ(s.FindString(""), 0);
    // "c" is there, but the match would need a '/' past the end of the text.
    EXPECT_EQ(s.FindString("c/"), -1);
    EXPECT_EQ(clString().Find('a'), -1);
}

TEST(clStringSearch, PosPtrAndCasePosPtr)
{
    const clString e;
    // An empty string gives null for any needle here, even with a start of 5; on "abc" a start
    // equal to the length already throws.
    EXPECT_EQ(e.PosPtr("a", 5), nullptr);
    EXPECT_EQ(e.CasePosPtr("a", 5), nullptr);

    const clString s("abc");
    EXPECT_EQ(ThrownText<clXString>([&] { s.PosPtr("c", 3); }), "clString::PosPtr(): uiStart >= sizeStr");
    EXPECT_EQ(ThrownText<clXString>([&] { s.CasePosPtr("c", 3); }), "clString::CasePosPtr(): uiStart >= sizeStr");
    // An empty needle matches right at the start position, so the result is the rest of the text
    // from index 1.
    EXPECT_STREQ(s.PosPtr("", 1), "bc");
    EXPECT_STREQ(s.CasePosPtr("", 1), "bc");
    EXPECT_EQ(s.PosPtr("bc"), s.c_str() + 1);
    EXPECT_EQ(s.PosPtr("a", 1), nullptr);

    const clString h("Content-Type: audio/L16; RATE=44100");
    EXPECT_EQ(h.PosPtr("rate="), nullptr);
    EXPECT_STREQ(h.CasePosPtr("rate="), "RATE=44100");
    EXPECT_STREQ(h.CasePosPtr("CONTENT-type"), h.c_str());
    EXPECT_EQ(h.CasePosPtr("44100x"), nullptr);
    // "audio" begins at index 14, so a search from 20 no longer sees it.
    EXPECT_EQ(h.CasePosPtr("audio", 20), nullptr);
}

TEST(clStringTok, SeriesSkipsDelimiterRuns)
{
    clString s("  a,,b , ");
    clString Token("old");
    // Leading delimiters are skipped and ",," counts as one separator, so no empty token appears
    // between a and b.
    EXPECT_TRUE(s.Tok(Token, ", ", true));
    EXPECT_STREQ(Token.c_str(), "a");
    EXPECT_TRUE(s.Tok(Token, ", ", false));
    EXPECT_STREQ(Token.c_str(), "b");
    EXPECT_FALSE(s.Tok(Token, ", ", false));
    // A failed call empties the token instead of leaving "b" in it, so callers must test the
    // result to tell the end.
    EXPECT_STREQ(Token.c_str(), "");
    EXPECT_EQ(Token.GetCapacity(), 8u);
    EXPECT_FALSE(s.Tok(Token, ", ", false));
    EXPECT_STREQ(s.c_str(), "  a,,b , ");  // the string itself is untouched

    // A series may start with first false; first true restarts from the
    // current text.
    clString t("x y z");
    EXPECT_STREQ(t.Tok(" ", false).c_str(), "x");
    EXPECT_STREQ(t.Tok(" ", false).c_str(), "y");
    t = "p q";
    EXPECT_STREQ(t.Tok(" ", false).c_str(), "z");  // still the snapshot
    EXPECT_STREQ(t.Tok(" ", true).c_str(), "p");
    EXPECT_STREQ(t.Tok(" ", false).c_str(), "q");
    EXPECT_STREQ(t.Tok(" ", false).c_str(), "");
    // Ends the series, so the next call with first false starts from the current text "p q".
    t.TokEnd();
    EXPECT_STREQ(t.Tok(" ", false).c_str(), "p");
}

TEST(clStringTok, DelimitersMayChangeWithinASeries)
{
    clString Line("Name: value\r\n");
    clString Token;
    ASSERT_TRUE(Line.Tok(Token, ":", true));
    EXPECT_STREQ(Token.c_str(), "Name");
    // The colon was consumed with "Name", and since a blank is not among the new delimiters the
    // value keeps its leading one.
    ASSERT_TRUE(Line.Tok(Token, "\r\n", false));
    EXPECT_STREQ(Token.c_str(), " value");
    EXPECT_FALSE(Line.Tok(Token, "\r\n", false));
}

TEST(clStringTok, TokensTakeTheFlagAndLeaveSharedTokenStringsAlone)
{
    clString s("\xC3\xA9t\xC3\xA9 x", 1);
    clString Token("keep");
    const clString Holder(Token);
    ASSERT_TRUE(s.Tok(Token, " ", true));
    // The text before the blank is 5 bytes but 3 characters in UTF-8, so 5 shows that the token
    // took over the byte flag from s.
    EXPECT_EQ(Token.CharLength(), 5u);  // byte text: every byte counts
    EXPECT_STREQ(Holder.c_str(), "keep");
    // A shared tokenized string's series ends when it gets a fresh buffer.
    clString u("a b");
    // Makes u's buffer shared. The assignment below therefore gives u a new one, and the series
    // restarts at "c", whereas the unshared t above went on with its snapshot.
    clString v(u);
    EXPECT_STREQ(u.Tok(" ", true).c_str(), "a");
    u = "c d";
    EXPECT_STREQ(u.Tok(" ", false).c_str(), "c");
    EXPECT_STREQ(v.c_str(), "a b");
}

TEST(clStringTok, Split)
{
    const struct
    {
        const char *cpText;
        const char *cpDelims;
        std::vector<std::string> vExpect;
    } cases[] = {
        {",,,", ",", {}},
        {"", ",", {}},
        {"a,b,,c,", ",", {"a", "b", "c"}},
        {" 44100 / 2 /S16", " /", {"44100", "2", "S16"}},
        {"one", ",", {"one"}},
    };
    for (const auto &c : cases)
    {
        // Split() yields no empty entries: leading, trailing and doubled delimiters vanish, and
        // text made only of delimiters gives an empty list.
        clString s(c.cpText);
        EXPECT_EQ(Texts(s.Split(c.cpDelims)), c.vExpect) << c.cpText;
    }
    // A series in progress is lost.
    clString s("a b c");
    s.Tok(" ", true);
    // All three parts come back although "a" had already been taken, and the next Tok() starts
    // over at "a".
    EXPECT_EQ(Texts(s.Split(" ")).size(), 3u);
    EXPECT_STREQ(s.Tok(" ", false).c_str(), "a");
}

TEST(clStringLines, SplitLinesCleansAndDropsEmptyLines)
{
    const struct
    {
        const char *cpName;
        // Held as std::string because the block has a length of its own and may contain a NUL; a
        // plain literal would end at the NUL in "p\0q".
        std::string strBlock;
        std::vector<std::string> vExpect;
    } cases[] = {
        {"BOM only", "\xEF\xBB\xBF", {}},
        {"empty", "", {}},
        {"CR LF and blank lines", "a\r\n\r\n  b  \n", {"a", "b"}},
        {"no final end", "x\ny", {"x", "y"}},
        {"BOM then lines", "\xEF\xBB\xBF#EXTM3U\r\nhttp://h/s\r\n", {"#EXTM3U", "http://h/s"}},
        {"NUL ends a line", std::string("p\0q", 3), {"p", "q"}},
        {"only white space and controls", " \t\r\n\x01\x7F\n", {}},
        {"leading control kept", "\x01x\n", {"\x01x"}},
        {"BOM in the middle stays", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
        {"short", "z", {"z"}},
    };
    for (const auto &c : cases)
    {
        clAlloc Block;
        Block.SetSize(int64_t(c.strBlock.size()));
        // The empty case copies nothing, so its block pointer is not handed to memcpy.
        if (!c.strBlock.empty())
            memcpy(Block.GetPtr(), c.strBlock.data(), c.strBlock.size());
        EXPECT_EQ(Texts(clString::SplitLines(Block)), c.vExpect) << c.cpName;
        // Every line end in the block is a NUL now.
        const auto *cp = static_cast<const char *>(Block.GetPtr());
        for (size_t i = 0; i < c.strBlock.size(); i++)
        {
            const char ch = c.strBlock[i];
            // Only CR and LF are overwritten. Blanks, controls and the BOM stay in the block, so
            // the trimming happens on the lines taken from it. Callers must expect their block to
            // be changed.
            EXPECT_EQ(cp[i], (ch == '\r' || ch == '\n') ? '\0' : ch) << c.cpName << " at " << i;
        }
    }
}

TEST(clStringLines, LastLineEndsAtTheBlockEnd)
{
    // The last line runs to the very end of the block, with nothing after it
    // (a network body): the line holds exactly its bytes.
    clAlloc Block;
    const std::string strBody = "first\nsecond line";
    char *cp = static_cast<char *>(Block.SetSize(int64_t(strBody.size())));
    // 17 bytes with no NUL behind them: reading the last line as a C string would run past the end
    // of the block.
    memcpy(cp, strBody.data(), strBody.size());
    const auto vLines = clString::SplitLines(Block);
    ASSERT_EQ(vLines.size(), 2u);
    EXPECT_STREQ(vLines[1].c_str(), "second line");
    EXPECT_EQ(vLines[1].GetLength(), 11u);
}

TEST(clStringEdit, SubStringAndDelete)
{
    const clString s("abc");
    EXPECT_STREQ(s.SubString(0, 0).c_str(), "");
    EXPECT_STREQ(s.SubString(1).c_str(), "bc");
    EXPECT_STREQ(s.SubString(0, 3).c_str(), "abc");
    EXPECT_STREQ(s.SubString(2, 1).c_str(), "c");
    // An index equal to the length is refused even for a count of 0. In the last case 1 +
    // 0xFFFFFFFF wraps to 0 in 32 bits, so a plain sum would pass the bounds test.
    const struct
    {
        uint32_t uIdx, uCount;
        const char *cpMessage;
    } refused[] = {
        {3, 0, "clString::SubString(): uIdx >= sizeStr"},
        {1, 3, "clString::SubString(): (uIdx + uCount) > sizeStr"},
        {1, 0xFFFFFFFF, "clString::SubString(): (uIdx + uCount) > sizeStr"},
    };
    for (const auto &r : refused)
        EXPECT_EQ(ThrownText<clXString>([&] { s.SubString(r.uIdx, r.uCount); }), r.cpMessage) << r.uIdx;
    EXPECT_EQ(ThrownText<clXString>([&] { s.SubString(3); }), "clString::SubString(): uIdx >= sizeStr");
    // On an empty string even index 0 is out of range, so callers must check for empty text first.
    EXPECT_EQ(ThrownText<clXString>([] { clString().SubString(0); }), "clString::SubString(): uIdx >= sizeStr");
    EXPECT_EQ(clString("x\xC3\xA9y", 1).SubString(1, 2).CharLength(), 2u);  // the flag goes along
    // The result is sized for its own 40 characters, not for the 100 of its source.
    EXPECT_EQ(clString(std::string(100, 'q')).SubString(10, 40).GetCapacity(), 64u);

    const struct
    {
        uint32_t uIdx, uCount;
        const char *cpExpect;
    } deletes[] = {{1, 1, "ac"}, {0, 3, ""}, {0, 0, "abc"}, {2, 1, "ab"}};
    for (const auto &d : deletes)
    {
        clString t("abc");
        t.Delete(d.uIdx, d.uCount);
        EXPECT_STREQ(t.c_str(), d.cpExpect) << d.uIdx << "," << d.uCount;
        EXPECT_EQ(t.GetLength(), strlen(d.cpExpect));
        EXPECT_EQ(t.GetCapacity(), 8u);
    }
    clString t("abc");
    // Shares t's buffer, so that the pointer check further down can show t was given its own
    // before the refusals.
    clString u(t);
    EXPECT_EQ(ThrownText<clXString>([&] { t.Delete(3, 0); }), "clString::Delete(): uIdx >= sizeStr");
    EXPECT_EQ(ThrownText<clXString>([&] { t.Delete(2, 2); }), "clString::Delete(): (uIdx + uCount) > sizeStr");
    EXPECT_NE(t.c_str(), u.c_str());  // unshared before the bounds tests
    EXPECT_STREQ(t.c_str(), "abc");

    clString v(std::string(100, 'z'));
    // Delete() also shrinks the buffer: the 10 characters left need only 16 places.
    v.Delete(0, 90);
    EXPECT_EQ(v.GetCapacity(), 16u);
    EXPECT_EQ(std::string(v.c_str()), std::string(10, 'z'));
}

TEST(clStringEdit, TruncateAndAppendChar)
{
    clString s("name.flac");
    s.TruncateAtChar('x');
    EXPECT_STREQ(s.c_str(), "name.flac");
    // Find() reports the terminator as a hit, but cutting there removes nothing.
    s.TruncateAtChar('\0');
    EXPECT_STREQ(s.c_str(), "name.flac");
    s.TruncateAtChar('.');
    EXPECT_STREQ(s.c_str(), "name");
    EXPECT_EQ(s.GetLength(), 4u);
    EXPECT_EQ(s.GetCapacity(), 16u);  // cuts keep the capacity

    clString t("a--b--c");
    t.TruncateAtString("--");
    EXPECT_STREQ(t.c_str(), "a");
    t.TruncateAtString("zz");
    EXPECT_STREQ(t.c_str(), "a");
    clString u("wide text here");
    // The empty string is found at index 0, so everything is cut, yet the capacity of 16 remains,
    // unlike with Delete().
    u.TruncateAtString("");
    EXPECT_STREQ(u.c_str(), "");
    EXPECT_EQ(u.GetCapacity(), 16u);

    clString a("abcdef");
    // The capacity must exceed the length plus one: 6 + 1 is below 8, but after 'g' 7 + 1 is not,
    // so the buffer grows to 16.
    EXPECT_EQ(a.GetCapacity(), 8u);
    a.AppendChar('g');
    EXPECT_EQ(a.GetCapacity(), 16u);
    EXPECT_STREQ(a.c_str(), "abcdefg");
    clString b;
    std::string strExpect;
    for (int i = 0; i < 1000; i++)
    {
        b.AppendChar(char('a' + i % 26));
        strExpect += char('a' + i % 26);
        // Checked after each append, so a growth step that comes one character late is caught at
        // the exact length.
        EXPECT_GT(b.GetCapacity(), b.GetLength() + 1);
    }
    EXPECT_EQ(strExpect, b.c_str());
    EXPECT_EQ(b.GetCapacity(), 1024u);
}

TEST(clStringEdit, Clean)
{
    // The two ends follow different rules: at the front only white space goes and \x01 stays, at
    // the back controls and DEL go too. Bytes from 0x80 up belong to UTF-8 text and must not be
    // taken for controls.
    const struct
    {
        std::string strIn;
        std::string strOut;
    } cases[] = {
        {" \tabc \r\n", "abc"},
        {"\x01" "abc", "\x01" "abc"},
        {"abc\x01\t", "abc"},
        {"   ", ""},
        {"", ""},
        {" \xC3\xA9 ", "\xC3\xA9"},
        {"a b", "a b"},
        {"\v\fx\x7F", "x"},
    };
    for (const auto &c : cases)
    {
        clString s(c.strIn);
        s.Clean();
        EXPECT_EQ(std::string(s.c_str()), c.strOut) << c.strIn;
        EXPECT_EQ(s.GetLength(), c.strOut.size());
    }
    clString s(std::string(50, ' ') + "x" + std::string(50, '\n'));
    s.Clean();
    EXPECT_STREQ(s.c_str(), "x");
    // Clean() fits the buffer to the result: from 101 characters down to one, it ends at the
    // smallest capacity seen here.
    EXPECT_EQ(s.GetCapacity(), 8u);
}

TEST(clStringEdit, ToLower)
{
    // Runs once without and once with the byte flag, since the two kinds of text must fold ASCII
    // alike.
    for (int32_t iByteText : {0, 1})
    {
        clString s("MiXeD Case 123", iByteText);
        s.ToLower();
        EXPECT_STREQ(s.c_str(), "mixed case 123") << iByteText;
        EXPECT_EQ(s.GetLength(), 14u);
    }
    clString u("A\xC3\xA9Z\xF0\x9F\x8E\xB5");
    u.ToLower();
    EXPECT_STREQ(u.c_str(), "a\xC3\xA9z\xF0\x9F\x8E\xB5");  // a surrogate pair passes unit by unit

    // Only A to Z change, also while the process runs in a UTF-8 locale.
    const bool bUtf8 = setlocale(LC_ALL, "C.UTF-8") != nullptr;
    clString w("\xC3\x89T\xC3\x89");
    w.ToLower();
    // The same kind of text as single bytes with the flag set: 0xC9 is not an ASCII letter and has
    // to stay as it is.
    clString b("\xC9T\xC9", 1);
    b.ToLower();
    // The locale belongs to the whole process, so it is put back before the skip or a failed check
    // can end this test and affect later ones.
    setlocale(LC_ALL, "C");
    if (!bUtf8)
        GTEST_SKIP() << "no C.UTF-8 locale";
    EXPECT_STREQ(w.c_str(), "\xC3\x89t\xC3\x89");
    EXPECT_STREQ(b.c_str(), "\xC9t\xC9");
}

// Every edit makes the buffer private: the other holder keeps its text.
TEST(clStringEdit, EditsNeverReachASharedCopy)
{
    // The text used below has blanks at both ends, a comma and capitals, so that each of these
    // calls has something to change.
    const std::vector<std::pair<const char *, std::function<void(clString &)>>> edits = {
        {"TruncateAtChar", [](clString &s) { s.TruncateAtChar(','); }},
        {"TruncateAtString", [](clString &s) { s.TruncateAtString("World"); }},
        {"Delete", [](clString &s) { s.Delete(0, 4); }},
        {"AppendChar", [](clString &s) { s.AppendChar('!'); }},
        {"ToLower", [](clString &s) { s.ToLower(); }},
        {"ToLower bytes", [](clString &s) { s = clString(s.c_str(), 1); s.ToLower(); }},
        {"Clean", [](clString &s) { s.Clean(); }},
        {"operator[]", [](clString &s) { s[2] = '#'; }},
        {"operator+=", [](clString &s) { s += "tail"; }},
        {"Tok into it", [](clString &s) { clString("x y").Tok(s, " ", true); }},
        {"Clear", [](clString &s) { s.Clear(); }},
    };
    for (const auto &e : edits)
    {
        const clString Original("  Hello, World  ");
        // Shares the buffer of a fresh original in every round, so one edit cannot hide the effect
        // of another.
        clString Copy(Original);
        e.second(Copy);
        EXPECT_STREQ(Original.c_str(), "  Hello, World  ") << e.first;
        EXPECT_EQ(Original.GetLength(), 16u) << e.first;
        // Unchanged text alone would not show that the two strings have parted; different
        // addresses do.
        EXPECT_NE(Copy.c_str(), Original.c_str()) << e.first;
    }
}

}  // namespace
