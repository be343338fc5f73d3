// Storage, sharing, assignment, concatenation and encodings of clString.
#include "core/clString.h"

#include "core/clException.h"
#include "tests/core/CoreTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::string Text(size_t sizeLen, char c = 'x')
{
    return std::string(sizeLen, c);
}

TEST(clString, DefaultAndNullTextsAreEmptyWithCapacity8)
{
    clString s;
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_EQ(s.GetCapacity(), 8u);
    EXPECT_STREQ(s.c_str(), "");

    // The casts choose between the char and char16_t overloads; a bare nullptr would fit both.
    clString n(static_cast<const char *>(nullptr));
    EXPECT_EQ(n.GetCapacity(), 8u);
    EXPECT_STREQ(n.c_str(), "");

    clString w(static_cast<const char16_t *>(nullptr));
    EXPECT_EQ(w.GetCapacity(), 8u);
    EXPECT_STREQ(w.c_str(), "");

    // Starts from a large buffer, so the null assignment has to give it back and not merely empty
    // the text.
    clString a(Text(100).c_str());
    a = static_cast<const char *>(nullptr);
    EXPECT_EQ(a.GetCapacity(), 8u);
    EXPECT_EQ(a.GetLength(), 0u);
    a = Text(100).c_str();
    a = static_cast<const char16_t *>(nullptr);
    EXPECT_EQ(a.GetCapacity(), 8u);
    EXPECT_STREQ(a.c_str(), "");
}

TEST(clString, CapacityGrowsAndShrinksByPowersOfTwo)
{
    // {length of the first text, length assigned after it, capacity then}
    const struct
    {
        size_t sizeFirst;
        size_t sizeThen;
        uint64_t sizeCapacity;
    } cases[] = {
        {0, 7, 8},     {0, 8, 16},     {0, 0, 8},      {0, 15, 16},     {0, 16, 32},
        {40, 31, 32},  {40, 32, 64},   {40, 63, 64},   {40, 64, 128},   {40, 3, 8},
        {1000, 511, 512}, {1000, 512, 1024}, {5, 6, 8}, {5, 1, 8},
    };
    for (const auto &c : cases)
    {
        // The temporary std::string lives until the end of the statement, so the pointer is valid
        // while clString reads it.
        clString s(Text(c.sizeFirst).c_str());
        s = Text(c.sizeThen, 'y').c_str();
        EXPECT_EQ(s.GetCapacity(), c.sizeCapacity) << c.sizeFirst << " then " << c.sizeThen;
        EXPECT_EQ(s.GetLength(), c.sizeThen);
        EXPECT_EQ(std::string(s.c_str()), Text(c.sizeThen, 'y'));
    }

    // Appending grows at the same steps and keeps the text.
    clString s;
    std::string strExpect;
    // After n appends the text has 4n characters: 8 of them already need 16 bytes with the nul, 16
    // need 32, and 32 need 64.
    const uint64_t sizeCaps[] = {8, 16, 16, 32, 32, 32, 32, 64, 64, 64};
    for (int i = 0; i < 10; i++)
    {
        s += "abcd";
        strExpect += "abcd";
        EXPECT_EQ(s.GetCapacity(), sizeCaps[i]) << i;
    }
    EXPECT_EQ(std::string(s.c_str()), strExpect);
}

TEST(clString, BufferConstructorReservesAndStopsAtNul)
{
    // Here the count given, not the text found, sets the capacity: a null buffer with count 100
    // reserves 128 and stays empty. The step also comes one character earlier than in an
    // assignment, as 7 characters get 16 here and 8 there. The count is an upper limit for the
    // text, which ends sooner at a nul.
    const struct
    {
        const char *cpBuf;
        uint64_t sizeCount;
        uint64_t sizeLen;
        uint64_t sizeCapacity;
        const char *cpText;
    } cases[] = {
        {"abcdef", 6, 6, 8, "abcdef"},
        {"abcdefg", 7, 7, 16, "abcdefg"},
        {"abcdefghij", 4, 4, 8, "abcd"},
        {"ab\0cd", 5, 2, 8, "ab"},
        {nullptr, 100, 0, 128, ""},
        {"", 0, 0, 8, ""},
    };
    for (const auto &c : cases)
    {
        clString s(c.cpBuf, c.sizeCount, 0);
        EXPECT_EQ(s.GetLength(), c.sizeLen) << c.sizeCount;
        EXPECT_EQ(s.GetCapacity(), c.sizeCapacity) << c.sizeCount;
        EXPECT_STREQ(s.c_str(), c.cpText);
    }
}

TEST(clString, SetSizeIAndClear)
{
    clString s;
    s.SetSizeI(32);
    EXPECT_EQ(s.GetCapacity(), 32u);
    EXPECT_STREQ(s.c_str(), "");
    s = "hello";
    // A request for 0 does not drop the text; the string keeps "hello" and the usual minimum of 8.
    s.SetSizeI(0);
    EXPECT_EQ(s.GetCapacity(), 8u);
    EXPECT_STREQ(s.c_str(), "hello");
    s.SetSizeI(6);  // small sizes are used as given
    EXPECT_EQ(s.GetCapacity(), 6u);
    EXPECT_STREQ(s.c_str(), "hello");

    clString t(Text(300).c_str());
    // u shares the buffer of t, so clearing t may only give up its own hold. When u is cleared
    // afterwards it is the last holder and must end in the same empty state.
    clString u(t);
    t.Clear();
    EXPECT_EQ(t.GetCapacity(), 8u);
    EXPECT_EQ(t.GetLength(), 0u);
    EXPECT_STREQ(t.c_str(), "");
    EXPECT_EQ(std::string(u.c_str()), Text(300));
    u.Clear();
    EXPECT_EQ(u.GetCapacity(), 8u);
    EXPECT_STREQ(u.c_str(), "");
}

TEST(clString, CopiesShareUntilOneIsWritten)
{
    clString a("shared text");
    clString b;
    b = a;
    clString c(a);
    // Equal c_str() pointers are the proof of sharing here; equal text alone would not show it.
    EXPECT_EQ(b.c_str(), a.c_str());
    EXPECT_EQ(c.c_str(), a.c_str());

    b = "other";
    EXPECT_STREQ(a.c_str(), "shared text");
    EXPECT_STREQ(b.c_str(), "other");
    EXPECT_NE(b.c_str(), a.c_str());

    // c still shares with a; editing c copies.
    c += "!";
    EXPECT_STREQ(a.c_str(), "shared text");
    EXPECT_STREQ(c.c_str(), "shared text!");

    // a is now the only holder: COW keeps its buffer.
    const char *cp = a.c_str();
    a.COW();
    EXPECT_EQ(a.c_str(), cp);

    // Appending a null text leaves a shared string shared.
    clString d(a);
    d += static_cast<const char *>(nullptr);
    EXPECT_EQ(d.c_str(), a.c_str());

    // A null text added with + gives a copy that shares.
    clString e = a + static_cast<const char *>(nullptr);
    EXPECT_EQ(e.c_str(), a.c_str());

    // Self-assignment changes nothing.
    clString &ref = d;
    d = ref;
    EXPECT_STREQ(d.c_str(), "shared text");
}

TEST(clString, IndexingMakesThePrivateCopyAndChecksTheIndex)
{
    clString a("abc");
    clString b(a);
    // Indexing returns a writable reference, so b has to leave the shared buffer before the
    // reference is handed out, or the X would appear in a too.
    b[1] = 'X';
    EXPECT_STREQ(a.c_str(), "abc");
    EXPECT_STREQ(b.c_str(), "aXc");

    clString c(a);
    // Index 3 is the position of the nul, which cannot be reached through the operator. In an
    // empty string even index 0 is refused.
    EXPECT_EQ(ThrownText<clXString>([&] { c[3]; }), "clString::operator[](): sizeIdx >= sizeStr");
    EXPECT_NE(c.c_str(), a.c_str());  // private already when it threw
    EXPECT_STREQ(c.c_str(), "abc");
    clString e;
    EXPECT_EQ(ThrownText<clXString>([&] { e[0]; }), "clString::operator[](): sizeIdx >= sizeStr");
}

TEST(clString, ConcatenationLeavesOperandsAlone)
{
    const clString a("abc");
    const clString b("defgh");
    const clString c = a + b;
    EXPECT_STREQ(c.c_str(), "abcdefgh");
    EXPECT_EQ(c.GetLength(), 8u);
    EXPECT_EQ(c.GetCapacity(), 16u);
    const clString d = a + "1234";
    EXPECT_STREQ(d.c_str(), "abc1234");
    // Seven characters get 16 here, as with the buffer constructor, although assigning a text of
    // that length gives 8.
    EXPECT_EQ(d.GetCapacity(), 16u);
    EXPECT_EQ((a + "1").GetCapacity(), 8u);
    EXPECT_STREQ(a.c_str(), "abc");
    EXPECT_STREQ(b.c_str(), "defgh");
    EXPECT_STREQ((clString() + "").c_str(), "");

    clString e("x");
    e += clString("yz");
    // Source and target are one object: the old text "xyz" must be what gets appended, even though
    // the buffer it lies in is changing.
    e += e;
    EXPECT_STREQ(e.c_str(), "xyzxyz");
}

TEST(clString, AssigningAndAppendingPartsOfItself)
{
    clString s(Text(20, 'a').c_str());
    // Offset 15 of 20 leaves 5 characters, so 25 are expected. The source ends at the very nul
    // that the first appended byte replaces, so its length has to be known before the copying
    // starts.
    s += s.c_str() + 15;  // its own bytes, while the buffer grows
    EXPECT_EQ(std::string(s.c_str()), Text(25, 'a'));
    s = "0123456789abcdefghijklmnopqrstuvwxyz0123456789";
    // The text has 46 characters, and from offset 40 on that leaves "456789". The source lies in
    // the buffer being replaced, so it must be saved before that buffer is cut or freed.
    s = s.c_str() + 40;  // shrinks the buffer
    EXPECT_STREQ(s.c_str(), "456789");
    EXPECT_EQ(s.GetCapacity(), 8u);
}

TEST(clString, CharLengthCountsCharactersUnlessByteText)
{
    // Six bytes in three characters: 1 + 2 + 3. With the flag 1 the same text counts as bytes and
    // gives 6.
    const char *cpMixed = "a\xC3\xA9\xE2\x82\xAC";  // one-, two- and three-byte characters
    EXPECT_EQ(clString(cpMixed).CharLength(), 3u);
    EXPECT_EQ(clString(cpMixed, 1).CharLength(), 6u);
    EXPECT_EQ(clString("\xF0\x9F\x98\x80!").CharLength(), 2u);
    EXPECT_EQ(clString().CharLength(), 0u);
}

TEST(clString, Utf16ConversionsBothWays)
{
    clString e;
    const char16_t *wcp = e.wc_str();
    ASSERT_NE(wcp, nullptr);
    EXPECT_EQ(wcp[0], 0);

    // Ten bytes of UTF-8 become five UTF-16 units, as the last character needs a surrogate pair.
    // On the way back, ten characters and the nul take a capacity of 16.
    const char *cpUtf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    clString s(cpUtf8);
    EXPECT_EQ(std::u16string(s.wc_str()), u"a\u00E9\u20AC\U0001F600");
    // A second call converts again, into the same copy.
    EXPECT_EQ(std::u16string(s.wc_str()), u"a\u00E9\u20AC\U0001F600");

    clString t(u"a\u00E9\u20AC\U0001F600");
    EXPECT_STREQ(t.c_str(), cpUtf8);
    EXPECT_EQ(t.GetCapacity(), 16u);
    // Half a surrogate pair has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD, while the x
    // after it is kept.
    t = u"\xD800x";  // a lone surrogate
    EXPECT_STREQ(t.c_str(), "\xEF\xBF\xBDx");

    // The byte FF never occurs in UTF-8, and C3 at the end lacks its second byte; each turns into
    // one U+FFFD and the text between them survives.
    clString m("\xFFok\xC3");  // malformed UTF-8
    EXPECT_EQ(std::u16string(m.wc_str()), u"\uFFFDok\uFFFD");

    // The byte-text flag goes with a UTF-16 assignment.
    clString b("abc", 1);
    b = u"\u00E9\u00E9";
    // The two letters take four bytes, so a flag left over from the old value would give 4.
    EXPECT_EQ(b.CharLength(), 2u);
}

TEST(clString, SetUTF16ReadsUnalignedLittleEndianUnits)
{
    const char16_t wcText[] = u"Gr\u00FC\u00DFe \U0001F3B5";
    // Aligning the array to 2 and starting the text at index 1 guarantees an odd address. The
    // extra byte makes room for that shift.
    alignas(2) unsigned char ucBuf[sizeof(wcText) + 1];
    // sizeof includes the terminator, so the loop copies the closing zero unit as well, and
    // SetUTF16, which gets no length, can find the end.
    for (size_t i = 0; i < sizeof(wcText) / 2; i++)
    {
        ucBuf[1 + 2 * i] = static_cast<unsigned char>(wcText[i] & 0xFF);
        ucBuf[2 + 2 * i] = static_cast<unsigned char>(wcText[i] >> 8);
    }
    clString odd, aligned;
    odd.SetUTF16(ucBuf + 1);
    aligned = wcText;
    EXPECT_STREQ(odd.c_str(), aligned.c_str());
    // The literal is split after \x9F because the following e is a hexadecimal digit and would
    // join the escape.
    EXPECT_STREQ(odd.c_str(), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB5");

    clString s("x", 1);
    const char16_t wcEmpty[] = u"";
    s.SetUTF16(wcEmpty);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.GetCapacity(), 8u);
    s.SetUTF16(nullptr);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(clString, FromLatin1)
{
    EXPECT_STREQ(clString::FromLatin1("\xE9").c_str(), "\xC3\xA9");
    EXPECT_STREQ(clString::FromLatin1("plain ASCII").c_str(), "plain ASCII");
    // Latin-1 values are the code points themselves: FF becomes C3 BF and 80 becomes C2 80, while
    // 7F is still ASCII and stays one byte.
    EXPECT_STREQ(clString::FromLatin1("\xFF\x80\x7F").c_str(), "\xC3\xBF\xC2\x80\x7F");
    EXPECT_STREQ(clString::FromLatin1("").c_str(), "");
    // A null text is an error here, whereas the constructors and assignments take it as empty.
    EXPECT_EQ(ThrownText<clXString>([] { clString::FromLatin1(nullptr); }),
              "clString::FromLatin1(): MultiByteToWideChar()");
}

TEST(clString, CapacityBeyondABlockIsRefusedAndTheTextKept)
{
    clString s("keep me");
    // 2^31 is one more than a signed 32-bit size can hold, so it is reported as negative. The
    // request must fail before the old buffer is given up.
    EXPECT_EQ(ThrownText<clXString>([&] { s.SetSizeI(uint64_t(1) << 31); }),
              "clString::SetSizeI(): clAlloc::Resize(): lAllocSize < 0");
    EXPECT_STREQ(s.c_str(), "keep me");
    EXPECT_EQ(s.GetCapacity(), 8u);
    // "keep me" and its nul fill all 8 bytes, so this append has to grow the buffer, which shows
    // that the string still works after the refusal.
    s += "!";
    EXPECT_STREQ(s.c_str(), "keep me!");

    EXPECT_EQ(ThrownText<clXString>([] { clString t(nullptr, uint64_t(1) << 31, 0); }),
              "clString::SetSizeI(): clAlloc::SetSize(): lAllocSize < 0");
    // Adding room for the nul to the largest 64-bit count would wrap to 0; this must end in a
    // refusal and not in a tiny buffer.
    EXPECT_EQ(ThrownText<clXString>([] { clString t(nullptr, ~uint64_t(0), 0); }),
              "clString::SetSizeI(): clAlloc::SetSize(): lAllocSize < 0");
}

// Copies on several threads: each writer sees only its own edits, the
// shared text never changes, and every buffer is freed once (ASan, TSan).
TEST(clString, SharedBuffersAcrossThreads)
{
    const std::string strMaster = "the text every thread starts from";
    const clString Master(strMaster.c_str());
    std::vector<std::thread> vThreads;
    // One counter per thread: separate int elements can be written at the same time without a
    // lock. The main thread reads them after the joins.
    std::vector<int> vFailures(4, 0);
    clString Handoff[4];
    // Done before any thread starts, so the master's buffer already has several holders when the
    // race begins.
    for (int t = 0; t < 4; t++)
        Handoff[t] = Master;
    for (int t = 0; t < 4; t++)
    {
        // t is captured by value because the loop changes it while the threads run.
        vThreads.emplace_back([&, t] {
            std::string strTag = "#";
            strTag += std::to_string(t);
            for (int n = 0; n < 3000; n++)
            {
                clString Copy(Master);
                clString Other;
                // Other still holds the shared buffer when Copy is edited below, so the edit has
                // to make a private copy.
                Other = Copy;
                // Alternates the two ways of writing, appending and indexing, since both must
                // detach from the shared buffer.
                if (n % 2 == 0)
                    Copy += strTag.c_str();
                else
                    Copy[0] = char('0' + t);
                Other = Handoff[t];  // shared with the master and the others
                if (strcmp(Other.c_str(), Master.c_str()) != 0)
                    vFailures[t]++;
                // For thread 2 an even round expects the master text followed by "#2", an odd
                // round the same text with its first letter replaced by 2.
                const std::string strExpect =
                    n % 2 == 0 ? strMaster + strTag : char('0' + t) + strMaster.substr(1);
                if (strExpect != Copy.c_str())
                    vFailures[t]++;
            }
            // Gives up this thread's hold on the master's buffer while other threads may still be
            // copying from it.
            Handoff[t] = clString("done");
        });
    }
    for (auto &th : vThreads)
        th.join();
    for (int t = 0; t < 4; t++)
    {
        EXPECT_EQ(vFailures[t], 0) << t;
        EXPECT_STREQ(Handoff[t].c_str(), "done");
    }
    EXPECT_EQ(strMaster, Master.c_str());
}

}  // namespace
