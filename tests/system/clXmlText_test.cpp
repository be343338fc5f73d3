/*
 * Checks the text side of clXmlElement: the parser, the compact and the indented writer, and how
 * files get replaced. Data mostly runs in a circle: a tree is built or parsed, written out, read
 * back and compared, either as a one-line dump or node by node. Table tests feed their inputs both
 * through ParseString and through a heap copy of exact size. File tests work in a directory of
 * their own and often list it afterwards, so that a leftover temporary file is noticed. Some of
 * them lean on the system: xmllint, resource limits, file ownership and a small tmpfs.
 */
#include "system/clXmlElement.h"
#include "tests/SanitizerBuild.h"
#include "tests/system/SmallTmpfs.h"
#include "tests/system/WithoutPrivileges.h"
#include "tests/system/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#if defined(TARVANEL_ASAN)
// From the sanitizer runtime (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace fs = std::filesystem;

namespace
{

// Both writers begin with this text. The indented form puts a line break after it, the compact
// form does not.
const std::string strDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Makes byte strings printable without making two different ones look alike. The backslash is
// escaped too: a real tab gives \x09, while a text that spells out those four characters begins
// with \x5C.
std::string Bytes(const clString &str)
{
    std::string strOut;
    for (const char *cp = str.c_str(); *cp != 0; cp++)
    {
        // A negative char would print as more than two hex digits, so the byte goes through
        // unsigned char first.
        const unsigned char c = static_cast<unsigned char>(*cp);
        if (c >= 0x20 && c < 0x7F && c != '\\')
        {
            strOut += static_cast<char>(c);
        }
        else
        {
            // Four characters and the terminator fit with room to spare.
            char caHex[8];
            std::snprintf(caHex, sizeof(caHex), "\\x%02X", c);
            strOut += caHex;
        }
    }
    return strOut;
}

// name{attribute=value,...}"text"(child,...), bytes outside printable ASCII as \xNN.
std::string Dump(const clXmlElement &element)
{
    // Parts that are empty are left out, so an element with nothing but a name dumps as that bare
    // name. Children are dumped by recursion, in list order.
    std::string strOut = Bytes(element.strName);
    if (!element.mapAttributes.empty())
    {
        strOut += "{";
        for (const auto &attribute : element.mapAttributes)
        {
            if (strOut.back() != '{')
                strOut += ",";
            strOut += Bytes(attribute.first) + "=" + Bytes(attribute.second);
        }
        strOut += "}";
    }
    if (!element.strText.IsEmpty())
    {
        strOut += '"';
        strOut += Bytes(element.strText);
        strOut += '"';
    }
    if (!element.listElements.empty())
    {
        strOut += "(";
        for (const clXmlElement *pChild : element.listElements)
        {
            if (strOut.back() != '(')
                strOut += ",";
            strOut += Dump(*pChild);
        }
        strOut += ")";
    }
    return strOut;
}

// Same names, texts, attributes and children at every level, and every child
// indexed once under its name.
void ExpectSameTree(const clXmlElement &expected, const clXmlElement &actual, const std::string &strWhere)
{
    // A failed ASSERT leaves just this call, and the levels above go on with their next child.
    // Callers that loop over seeds therefore ask HasFatalFailure afterwards.
    ASSERT_EQ(Bytes(actual.strName), Bytes(expected.strName)) << strWhere;
    ASSERT_EQ(Bytes(actual.strText), Bytes(expected.strText)) << strWhere << "/" << Bytes(expected.strName);
    ASSERT_EQ(actual.mapAttributes.size(), expected.mapAttributes.size()) << strWhere;
    // The sizes were found equal just above, so testing one iterator for its end is enough for
    // both.
    for (auto itA = actual.mapAttributes.begin(), itE = expected.mapAttributes.begin();
         itE != expected.mapAttributes.end(); ++itA, ++itE)
    {
        ASSERT_EQ(Bytes(itA->first), Bytes(itE->first)) << strWhere;
        ASSERT_EQ(Bytes(itA->second), Bytes(itE->second)) << strWhere << " @" << Bytes(itE->first);
    }
    ASSERT_EQ(actual.listElements.size(), expected.listElements.size()) << strWhere;
    // Taken together with the lookup of each child below, equal counts leave no room for a stale
    // or doubled index entry.
    ASSERT_EQ(actual.mapElements.size(), actual.listElements.size()) << strWhere;
    auto itE = expected.listElements.begin();
    int iChild = 0;
    for (const clXmlElement *pChild : actual.listElements)
    {
        bool bIndexed = false;
        // EqualRange is called on a non-const element, hence the cast; the loop merely reads.
        for (auto range = const_cast<clXmlElement &>(actual).EqualRange(pChild->strName.c_str());
             range.first != range.second; ++range.first)
            bIndexed = bIndexed || range.first->second == pChild;
        ASSERT_TRUE(bIndexed) << strWhere;
        // Neither list can run out first, as their sizes are equal. The path grows by the child's
        // position, so seed 3 compact/0/2 names the third child of the root's first child.
        ExpectSameTree(**itE++, *pChild, strWhere + "/" + std::to_string(iChild++));
    }
}

size_t RangeSize(clXmlElement &element, const char *cpName)
{
    const auto range = element.EqualRange(cpName);
    return size_t(std::distance(range.first, range.second));
}

// Heap bytes in use: the sanitizer's count of requested bytes, else the C
// library's, block overheads included.
size_t HeapInUse()
{
#if defined(TARVANEL_ASAN)
    // Callers use the difference of two readings, so what is already allocated beforehand does not
    // matter.
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Binary mode keeps CR LF as it is. A file that cannot be opened gives an empty string, so a
// missing file shows up as a failed comparison.
std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteAll(const fs::path &path, const std::string &strText)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << strText;
}

// Parses strXml from an exact-size heap copy, so a read past its end is caught.
bool ParseExact(clXmlElement &element, const std::string &strXml, size_t *pConsumed = nullptr)
{
    std::vector<char> vecText(strXml.begin(), strXml.end());
    vecText.push_back(0);
    // A vector may own more memory than it uses, which would hide a read past the end. An array of
    // exactly this size does not: four characters take five bytes, terminator included.
    auto *cpCopy = new char[vecText.size()];
    std::memcpy(cpCopy, vecText.data(), vecText.size());
    const char *cp = cpCopy;
    bool bComplete;
    try
    {
        // Parse moves cp forward as it reads. It returns false if the text ends before the root is
        // closed and throws on malformed text.
        bComplete = element.Parse(&cp);
    }
    catch (...)
    {
        delete[] cpCopy;
        throw;
    }
    // Tells how far Parse came, counted from the start of the copy.
    if (pConsumed)
        *pConsumed = static_cast<size_t>(cp - cpCopy);
    // Released before the caller looks at the element, so a tree that still pointed into the text
    // would be caught in a sanitizer build.
    delete[] cpCopy;
    return bComplete;
}

class clXmlFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run at the same time apart. What an
        // earlier process with the same id left behind is removed first.
        dir = fs::temp_directory_path() /
              ("tarvanel-xml-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Sorted, because a directory is iterated in no particular order.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> vecNames;
        for (const auto &entry : fs::directory_iterator(dir))
            vecNames.push_back(entry.path().filename().string());
        std::sort(vecNames.begin(), vecNames.end());
        return vecNames;
    }

    fs::path dir;
};

// Random trees. With bXmlChars every name is an XML name and every text and
// value holds only characters XML 1.0 can carry, as valid UTF-8; otherwise
// names are any run of name bytes (attribute names begin with a letter or a
// digit) and texts and values any bytes from 1 to 255.
class clTreeMaker
{
public:
    // Seed and flag determine the tree on a given standard library, so the seed in a failure
    // message is enough to build it again.
    clTreeMaker(uint32_t uSeed, bool bXmlChars) : random(uSeed), bXml(bXmlChars) {}

    // The caller owns the returned element. The argument bounds the depth: children get between 1
    // and iLevels - 1 levels, and an element made with 1 has none, so the recursion ends.
    clXmlElement *Make(int iLevels)
    {
        auto *pElement = new clXmlElement(Name(true).c_str());
        const int iAttributes = Pick(0, 4);
        // A name drawn twice replaces the earlier value, so an element can end up with fewer
        // attributes than were drawn.
        for (int i = 0; i < iAttributes; i++)
            pElement->SetAttribute(Name(false).c_str(), Text().c_str());
        if (Pick(0, 2) > 0)
            pElement->strText = Text().c_str();
        if (iLevels > 1)
        {
            const int iChildren = Pick(0, 4);
            for (int i = 0; i < iChildren; i++)
                pElement->AppendElement(Make(Pick(1, iLevels - 1)));
        }
        return pElement;
    }

    std::string Name(bool bElement)
    {
        static const char caLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        // Indexes 0 to 51 are letters, 52 to 61 digits, and 62 to 64 the three marks. The
        // terminator sits at 65, so the last usable index is sizeof - 2.
        static const char caNameBytes[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._";
        std::string strName;
        // Few distinct names, so that repeated names occur among siblings.
        const int iLength = Pick(1, 3);
        for (int i = 0; i < iLength; i++)
        {
            // Decides the first character. In XML mode it is one of a to d. Otherwise an attribute
            // name starts with one of these or a digit, while an element name takes the else
            // branch and may even start with a mark.
            if (i == 0 && (bXml || !bElement))
                strName += (bXml || Pick(0, 1)) ? caLetters[Pick(0, 3)] : caNameBytes[Pick(52, 61)];
            else
                strName += caNameBytes[Pick(0, sizeof(caNameBytes) - 2)];
        }
        return strName;
    }

    std::string Text()
    {
        std::string strText;
        const int iLength = Pick(0, 24);
        for (int i = 0; i < iLength; i++)
        {
            if (!bXml)
            {
                // Starts at 1, since a zero byte would end the text where it is handed on through
                // c_str().
                strText += static_cast<char>(Pick(1, 255));
                continue;
            }
            // Characters a writer has to escape or a reader might trim or change, and a few that
            // look like parts of a reference. The twelve entries match the upper index 11 used
            // below.
            static const uint32_t uaSpecial[] = {'\t', '\n', '\r', ' ', '<', '>', '&', '"', '\'', ';', '#', 0x7F};
            switch (Pick(0, 3))
            {
            case 0: AppendUTF8(strText, uaSpecial[Pick(0, 11)]); break;
            case 1: AppendUTF8(strText, static_cast<uint32_t>(Pick(0x20, 0x7E))); break;
            // Stops just below the surrogates, which cannot be encoded as valid UTF-8. The next
            // case resumes at 0x10000, so the range with 0xFFFE and 0xFFFF, which XML 1.0
            // excludes, is not drawn.
            case 2: AppendUTF8(strText, static_cast<uint32_t>(Pick(0xA0, 0xD7FF))); break;
            default: AppendUTF8(strText, static_cast<uint32_t>(Pick(0x10000, 0x10FFFF))); break;
            }
        }
        return strText;
    }

    // Both limits are included, so Pick(0, 3) has four outcomes.
    int Pick(int iLow, int iHigh) { return std::uniform_int_distribution<int>(iLow, iHigh)(random); }

private:
    // Spreads the code point over one to four bytes, six bits to each byte after the first. 0x20AC
    // takes the third branch: 0x2 gives E2, the middle bits 0x02 give 82 and the low bits 0x2C
    // give AC.
    static void AppendUTF8(std::string &str, uint32_t u)
    {
        if (u < 0x80)
        {
            str += static_cast<char>(u);
        }
        else if (u < 0x800)
        {
            str += static_cast<char>(0xC0 | (u >> 6));
            str += static_cast<char>(0x80 | (u & 0x3F));
        }
        else if (u < 0x10000)
        {
            str += static_cast<char>(0xE0 | (u >> 12));
            str += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            str += static_cast<char>(0x80 | (u & 0x3F));
        }
        else
        {
            str += static_cast<char>(0xF0 | (u >> 18));
            str += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            str += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            str += static_cast<char>(0x80 | (u & 0x3F));
        }
    }

    // Every draw advances this state, so adding or reordering a draw changes the trees that all
    // seeds give.
    std::mt19937 random;
    bool bXml;
};

// A chain of iLevels nested elements "e".
clXmlElement *MakeChain(int iLevels)
{
    // The caller owns the root, which counts as the first level; that is why the loop starts at 1.
    // Three levels dump as e(e(e"leaf")).
    auto *pRoot = new clXmlElement("e");
    clXmlElement *pLeaf = pRoot;
    for (int i = 1; i < iLevels; i++)
        pLeaf = &pLeaf->AddElement("e");
    pLeaf->strText = "leaf";
    return pRoot;
}

std::string Nested(int iLevels)
{
    // Opens all levels before closing them, so the result is one element inside another and not a
    // row of siblings.
    std::string strXml;
    for (int i = 0; i < iLevels; i++)
        strXml += "<e>";
    for (int i = 0; i < iLevels; i++)
        strXml += "</e>";
    return strXml;
}

}  // namespace

TEST(clXmlText, ReadsTheDialect)
{
    const std::string strBOM = "\xEF\xBB\xBF";
    // Expected trees are written in the form of Dump. In a value, ESC takes the following quote
    // literally and a doubled ESC stands for one. The decimal reference 128512 is 0x1F600 and
    // comes out as the four bytes F0 9F 98 80. In text, an unknown or impossible reference stays
    // as it was written, while in a value an unknown one shrinks to its semicolon.
    struct
    {
        std::string strXml;
        std::string strDump;
    } cases[] = {
        {strBOM + "<?xml version=\"1.0\"?><!-- note --><root/>", "root"},
        {strBOM + "<?xml version=\"1.0\"?>\r\n <!-- one -->\n<!-- two --> stray <root a=\"1\"/>", "root{a=1}"},
        {"<a x=\"1\"><b/>", "a{x=1}(b)"},  // cut off: kept as read
        {"<a>  one <b/> two  </a>", "a\"one  two\"(b)"},
        {"<a x=\"1\" x=\"2\"/>", "a{x=2}"},
        {"<a v=\"&lt;&gt;&amp;&apos;&quot;\"/>", "a{v=<>&'\"}"},
        {"<a v=\"a&nbsp;b\" w=\"&Amp;\"/>", "a{v=a;b,w=;}"},  // unknown references leave ';'
        {"<a v=\"x&unended\"/>", "a{v=x}"},                  // a quote before any ';' ends the value
        {"<a v=\"&#65;&#x42;&#x20AC;&#128512;\"/>", "a{v=AB\\xE2\\x82\\xAC\\xF0\\x9F\\x98\\x80}"},
        {"<a v=\"&#9;&#10;&#13;&#27;&#x7f;\"/>", "a{v=\\x09\\x0A\\x0D\\x1B\\x7F}"},
        {"<a>&lt;b&gt; &amp; &quot;c&apos; &#65;&#x1b;</a>", "a\"<b> & \"c' A\\x1B\""},
        // Plain character data as older files hold it: a bare '&' or '>' stays.
        {"<a>AT&T > 1 &amp &#; &#0; &#xD800; &#x110000; &unknown;</a>",
         "a\"AT&T > 1 &amp &#; &#0; &#xD800; &#x110000; &unknown;\""},
        {"<a v=\"q\x1B\"q\" w=\"\x1B&amp;\" z=\"\x1B\x1B\"/>", "a{v=q\"q,w=&,z=\\x1B}"},
        // An attribute right after a closing quote.
        {"<a x=\"1\"yz=\"2\"/>", "a{x=1,yz=2}"},
        {"<a x=\"1\"y=\"2\"z=\"3\">t</a>", "a{x=1,y=2,z=3}\"t\""},
        {"<a>x<!-- between -->y</a>", "a\"xy\""},
        {"<a/x>", "a"},
        {"<a b=\"1\"/ >", "a{b=1}"},
        {"<a\xC3\xA9 x=\"1\"/>", "a{x=1}"},  // a name ends at a non-ASCII byte
        {"<a>\t x \r\n</a>", "a\"x\""},
        {"<a>&#32;x&#32;</a>", "a\" x \""},  // references survive the trimming
        {"<a>\n\t<b>1</b>\n\t<b>2</b>\n</a> trailing <junk", "a(b\"1\",b\"2\")"},
        {"<a-b.c_d x=\"\"></a-b.c_d>", "a-b.c_d{x=}"},
    };
    for (const auto &c : cases)
    {
        clXmlElement element;
        // Also accepts the row whose root is cut off, which is why no exception is expected from
        // this table.
        element.ParseString(clString(c.strXml.c_str()));
        EXPECT_EQ(Dump(element), c.strDump) << c.strXml;
        clXmlElement exact;
        ParseExact(exact, c.strXml);
        EXPECT_EQ(Dump(exact), c.strDump) << c.strXml;
    }
}

TEST(clXmlText, StopsAtTheEndOfACutOffText)
{
    // A cut-off text is no error for Parse: it returns false and leaves what was read so far. Text
    // at the break keeps its blanks, while text closed by an end tag is trimmed. A child that was
    // complete stays in the tree.
    struct
    {
        std::string strXml;
        std::string strDump;
    } cases[] = {
        {"<a x=\"1\"", "a{x=1}"},
        {"<a x=\"1\"/", "a{x=1}"},
        {"<a", "a"},
        {"<a>text", "a\"text\""},
        {"<a> te&amp;xt <b/> ", "a\" te&xt  \"(b)"},  // untrimmed
        {"<a><b x=\"1\"", "a"},                       // the unfinished child is dropped
    };
    for (const auto &c : cases)
    {
        clXmlElement element;
        EXPECT_FALSE(ParseExact(element, c.strXml)) << c.strXml;
        EXPECT_EQ(Dump(element), c.strDump) << c.strXml;
    }
    clXmlElement element;
    size_t sizeConsumed = 0;
    EXPECT_TRUE(ParseExact(element, "<a/>rest", &sizeConsumed));
    // The position is right behind the root's closing bracket, so the caller can go on with what
    // follows.
    EXPECT_EQ(sizeConsumed, 4u);
}

TEST(clXmlText, MalformedTextGivesItsMessage)
{
    const std::string strDepth = "clXmlElement::Parse(): nesting deeper than 256 levels";
    // Messages are compared in full. In a mismatch the open element's name comes first, then the
    // name in the end tag. The last row is one level deeper than the reader allows.
    struct
    {
        std::string strXml;
        std::string strMessage;
    } cases[] = {
        {"", "clXmlElement::Parse(): start tag not found"},
        {" \r\n\t ", "clXmlElement::Parse(): start tag not found"},
        {"no markup", "clXmlElement::Parse(): start tag not found"},
        {"<?xml version=\"1.0\"?>", "clXmlElement::Parse(): start tag not found"},
        {"<!-- only a comment -->", "clXmlElement::Parse(): start tag not found"},
        {"<?php ?><a/>", "clXmlElement::Parse(): non-XML document type"},
        {"<a><?php x ?></a>", "clXmlElement::Parse(): non-XML document type"},
        // A declaration inside content would swallow what follows it.
        {"<a><?xml junk <b/></a>", "clXmlElement::Parse(): declaration inside an element"},
        {"<r>x<?xml y<c/>z</r>", "clXmlElement::Parse(): declaration inside an element"},
        // A nameless element would be written as "<>" or "</>", unreadable.
        {"<>t</>", "clXmlElement::Parse(): empty element name"},
        {"<r>< /></r>", "clXmlElement::Parse(): empty element name"},
        {"<r><\xC3\xA9/></r>", "clXmlElement::Parse(): empty element name"},
        // Also when the text ends inside the nameless start tag: garbage is
        // refused, not handed on as a nameless partial element.
        {"<<<", "clXmlElement::Parse(): empty element name"},
        {"<", "clXmlElement::Parse(): empty element name"},
        {"< /", "clXmlElement::Parse(): empty element name"},
        {"<r><", "clXmlElement::Parse(): empty element name"},
        {"<!-- open <a/>", "clXmlElement::SkipComment(): parse error, comment doesn't end"},
        {"<a>x<!-- open</a>", "clXmlElement::SkipComment(): parse error, comment doesn't end"},
        {"<a x =\"1\"/>", "clXmlElement::GetAttr(): parse error, missing '='"},
        {"<a x/>", "clXmlElement::GetAttr(): parse error, missing '='"},
        {"<a =\"1\"/>", "clXmlElement::GetAttr(): parse error, missing '='"},
        {"<a x=\"1\"b/>", "clXmlElement::GetAttr(): parse error, missing '='"},
        {"<!DOCTYPE a><a/>", "clXmlElement::GetAttr(): parse error, missing '='"},
        {"<a><![CDATA[x]]></a>", "clXmlElement::GetAttr(): parse error, missing '='"},
        {"<a x='1'/>", "clXmlElement::GetAttr(): parse error, missing starting '\"'"},
        {"<a x= \"1\"/>", "clXmlElement::GetAttr(): parse error, missing starting '\"'"},
        {"<a x=\"1/>", "clXmlElement::GetString(): stream terminated"},
        {"<a x=\"&amp", "clXmlElement::GetString(): stream terminated"},
        {"<a x=\"\x1B", "clXmlElement::GetString(): stream terminated"},
        {"<a>text</a >", "clXmlElement::Parse(): parse error"},
        {"<a>text</a", "clXmlElement::Parse(): parse error"},
        {"<a></b>", "clXmlElement::Parse(): non matching end tags: a != b"},
        {"<a><b></a>", "clXmlElement::Parse(): non matching end tags: b != a"},
        {"<a></A>", "clXmlElement::Parse(): non matching end tags: a != A"},
        {Nested(257), strDepth},
    };
    for (const auto &c : cases)
    {
        clXmlElement element;
        // A text that was accepted by mistake fails here too, since MessageOf then returns
        // (nothing thrown).
        EXPECT_EQ(MessageOf([&] { element.ParseString(clString(c.strXml.c_str())); }), c.strMessage)
            << c.strXml;
        clXmlElement exact;
        EXPECT_EQ(MessageOf([&] { ParseExact(exact, c.strXml); }), c.strMessage) << c.strXml;
    }
}

// A read tree costs little beyond its objects: siblings of one name share
// their element and attribute names, empty names and texts take no buffer of
// their own. (A playlist of 200000 entries is held as such a tree.)
TEST(clXmlText, ReadTreeStaysSmall)
{
    // Limits are averages per child and cover whatever stays allocated after parsing: the object,
    // its list and index entries, its attributes and its text.
    struct
    {
        const char *cpName;
        std::function<std::string(int)> fnElement;
        size_t sizeLimit;  // bytes per element
    } cases[] = {
        {"empty elements", [](int) { return std::string("<a/>"); }, 480},
        {"playlist entries",
         [](int i) {
             return "<entry title=\"Track " + std::to_string(i) + "\" file=\"/music/" + std::to_string(i) +
                    ".flac\">text</entry>";
         },
         1100},
    };
    // Large enough that the root's own cost hardly counts once the growth is divided by it.
    const int iCount = 20000;
    for (const auto &c : cases)
    {
        std::string strXml = "<r>";
        for (int i = 0; i < iCount; i++)
            strXml += c.fnElement(i);
        strXml += "</r>";
        const clString strText(strXml.c_str());
        // The root object and the source text are allocated before the first reading and live past
        // the second, so neither is part of the difference.
        auto upTree = std::make_unique<clXmlElement>();
        const size_t sizeBefore = HeapInUse();
        upTree->ParseString(strText);
        const size_t sizePerElement = (HeapInUse() - sizeBefore) / iCount;
        ASSERT_EQ(upTree->listElements.size(), size_t(iCount));
        EXPECT_LT(sizePerElement, c.sizeLimit) << c.cpName;
    }

    // Shared names stay apart when one of them is edited.
    clXmlElement tree;
    tree.ParseString(clString("<r><a x=\"1\" y=\"2\"/><a x=\"3\" z=\"4\"/><a x=\"5\"/></r>"));
    clXmlElement *pFirst = tree.listElements.front();
    // The three elements may share the storage of their name, so the append has to separate this
    // one first: the first becomes ab and the other two stay a.
    pFirst->strName.AppendChar('b');
    EXPECT_EQ(Dump(tree), "r(ab{x=1,y=2},a{x=3,z=4},a{x=5})");
    // Still three, because the index holds the renamed element under the name it was attached
    // with.
    EXPECT_EQ(RangeSize(tree, "a"), 3u);
    EXPECT_STREQ(tree.listElements.back()->GetAttribute("x").c_str(), "5");
}

TEST(clXmlText, NestingIsBounded)
{
    // The expected messages spell out 256, so a change of the constant should fail here first.
    ASSERT_EQ(clXmlElement::iMaxDepth, 256);
    clXmlElement element;
    element.ParseString(clString(Nested(clXmlElement::iMaxDepth).c_str()));
    // Starts at 1 for the root, then follows the first child down until there is none.
    int iLevels = 1;
    for (const clXmlElement *p = &element; !p->listElements.empty(); p = p->listElements.front())
        iLevels++;
    EXPECT_EQ(iLevels, clXmlElement::iMaxDepth);

    // A hostile document: an error, not a stack overflow.
    std::string strDeep;
    // None of these tags is closed. The parser has to stop at level 257, long before its recursion
    // could use up the stack.
    for (int i = 0; i < 100000; i++)
        strDeep += "<a x=\"1\">";
    EXPECT_EQ(MessageOf([&] { element.ParseString(clString(strDeep.c_str())); }),
              "clXmlElement::Parse(): nesting deeper than 256 levels");

    // The writers refuse what the reader would refuse.
    std::unique_ptr<clXmlElement> chain(MakeChain(clXmlElement::iMaxDepth + 1));
    clString strXml;
    EXPECT_EQ(MessageOf([&] { chain->ToString(strXml); }),
              "clXmlElement::ToStringElement(): nesting deeper than 256 levels");
    // The null device gives Write a real stream and leaves nothing to clean up.
    FILE *fp = std::fopen("/dev/null", "w");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(MessageOf([&] { chain->Write(fp, 0); }), "clXmlElement::Write(): nesting deeper than 256 levels");
    std::fclose(fp);
}

TEST_F(clXmlFiles, DeepFileGivesAnError)
{
    // The same limit has to hold when the text comes from a file, with a declaration and line
    // breaks between the tags.
    std::string strDeep = strDecl + "\n";
    for (int i = 0; i < 100000; i++)
        strDeep += "<a>\n";
    WriteAll(dir / "deep.xml", strDeep);
    clXmlElement element;
    EXPECT_EQ(MessageOf([&] { element.ParseFile((dir / "deep.xml").c_str()); }),
              "clXmlElement::Parse(): nesting deeper than 256 levels");
}

TEST(clXmlText, CompactForm)
{
    clXmlElement x("x");
    // Filled beforehand to show that ToString replaces the old content instead of adding to it.
    clString strXml("stale");
    x.ToString(strXml);
    EXPECT_EQ(std::string(strXml.c_str()), strDecl + "<x/>");
    x.strText = "hi";
    x.ToString(strXml);
    EXPECT_EQ(std::string(strXml.c_str()), strDecl + "<x>hi</x>");

    clXmlElement polyphase("polyphase");
    polyphase.SetAttribute("outrate", "48000");
    polyphase.SetAttribute("inrate", "44100");
    polyphase.ToString(strXml);
    // Attributes come out in name order, so inrate is first although it was set last.
    EXPECT_EQ(std::string(strXml.c_str()), strDecl + "<polyphase inrate=\"44100\" outrate=\"48000\"/>");

    // A nameless element has no compact form that reads back.
    clXmlElement nameless("r");
    nameless.AddElement("");
    EXPECT_EQ(MessageOf([&] { nameless.ToString(strXml); }), "clXmlElement::ToStringElement(): empty element name");
    // A failed ToString leaves the caller's string as it was, here with the result of the previous
    // call.
    EXPECT_EQ(std::string(strXml.c_str()), strDecl + "<polyphase inrate=\"44100\" outrate=\"48000\"/>");

    // ToStringElement appends, without declaration.
    clXmlElement message("ondrelwire");
    message.SetAttribute("cmd", "a \"b\" & <c>'d'");
    message.strText = " <1> & 'x' ";
    message.AppendElement(new clXmlElement("ping"));
    message.GetElement("ping").strText = "tab\there\x1B\x7F\r\n";
    strXml = "head:";
    message.ToStringElement(strXml);
    // The blanks at both ends of the text become references, since the reader would trim raw ones;
    // those inside stay. Tab, ESC, DEL, CR and LF are written as 9, 27, 127, 13 and 10, which
    // makes them survive as well. In the attribute value blanks remain raw.
    EXPECT_STREQ(strXml.c_str(),
                 "head:<ondrelwire cmd=\"a &quot;b&quot; &amp; &lt;c&gt;&apos;d&apos;\">"
                 "&#32;&lt;1&gt; &amp; &apos;x&apos;&#32;"
                 "<ping>tab&#9;here&#27;&#127;&#13;&#10;</ping></ondrelwire>");
}

TEST_F(clXmlFiles, IndentedForm)
{
    // Nameless on purpose: WriteFile gives such a root the name xml, and the object itself keeps
    // that name afterwards. A nameless child, by contrast, is refused.
    clXmlElement settings("");
    settings.SetAttribute("version", "4");
    clXmlElement &engine = settings.AddElement("engine");
    engine.SetAttribute("type", "asio");
    engine.SetAttribute("name", "Q&A \"dev\"");
    engine.strText = "engine text";
    engine.AddElement("matrix");
    clXmlElement &log = settings.AddElement("log");
    log.strText = "1 < 2";
    settings.WriteFile((dir / "settings.xml").c_str());

    EXPECT_STREQ(settings.strName.c_str(), "xml");
    // Text stands on a line of its own, indented like its element's tag and not like the children.
    // The line break and tabs around it are layout, which the reader trims off again, as the
    // comparison with the tree read back shows.
    EXPECT_EQ(ReadAll(dir / "settings.xml"), strDecl +
                                                 "\n"
                                                 "<xml version=\"4\">\n"
                                                 "\t<engine name=\"Q&amp;A &quot;dev&quot;\" type=\"asio\">\n"
                                                 "\tengine text\n"
                                                 "\t\t<matrix/>\n"
                                                 "\t</engine>\n"
                                                 "\t<log>\n"
                                                 "\t1 &lt; 2\n"
                                                 "\t</log>\n"
                                                 "</xml>\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{"settings.xml"});

    clXmlElement back;
    back.ParseFile((dir / "settings.xml").c_str());
    ExpectSameTree(settings, back, "settings");
}

TEST_F(clXmlFiles, RandomTreesRoundTripExactly)
{
    const std::string strFile = (dir / "tree.xml").string();
    for (uint32_t uSeed = 1; uSeed <= 300; uSeed++)
    {
        // Without the XML restriction the values hold arbitrary bytes from 1 up, so a round trip
        // fails as soon as one byte is written in a form that the reader changes.
        clTreeMaker maker(uSeed, false);
        std::unique_ptr<clXmlElement> tree(maker.Make(maker.Pick(1, 6)));
        const std::string strWhere = "seed " + std::to_string(uSeed);

        clString strXml;
        tree->ToString(strXml);
        clXmlElement compact;
        compact.ParseString(strXml);
        ExpectSameTree(*tree, compact, strWhere + " compact");
        // Needed because the fatal assertion inside ExpectSameTree does not end this test. It
        // stops at the first bad seed, which keeps the output short.
        if (HasFatalFailure())
            return;

        tree->WriteFile(strFile.c_str());
        clXmlElement file;
        file.ParseFile(strFile.c_str());
        ExpectSameTree(*tree, file, strWhere + " file");
        if (HasFatalFailure())
            return;
    }

    // The deepest tree the reader takes, through both writers.
    std::unique_ptr<clXmlElement> chain(MakeChain(clXmlElement::iMaxDepth));
    clString strXml;
    chain->ToString(strXml);
    clXmlElement compact;
    compact.ParseString(strXml);
    ExpectSameTree(*chain, compact, "chain compact");
    chain->WriteFile(strFile.c_str());
    clXmlElement file;
    file.ParseFile(strFile.c_str());
    ExpectSameTree(*chain, file, "chain file");
}

TEST_F(clXmlFiles, WrittenFilesAreWellFormedXml)
{
    std::string strFiles;
    for (uint32_t uSeed = 1; uSeed <= 40; uSeed++)
    {
        // Restricted to XML characters, as an independent parser would rightly refuse the
        // arbitrary bytes of the other mode.
        clTreeMaker maker(uSeed, true);
        std::unique_ptr<clXmlElement> tree(maker.Make(maker.Pick(1, 5)));
        const fs::path indented = dir / ("indented" + std::to_string(uSeed) + ".xml");
        tree->WriteFile(indented.c_str());
        clString strXml;
        tree->ToString(strXml);
        const fs::path compact = dir / ("compact" + std::to_string(uSeed) + ".xml");
        WriteAll(compact, strXml.c_str());
        // Quoted for the shell. The names of all 80 files are collected, so that xmllint is
        // started once.
        strFiles += " '" + indented.string() + "' '" + compact.string() + "'";
    }
    const fs::path errors = dir / "xmllint.txt";
    // A missing xmllint gives a non-zero status as well. In both cases the error text ends up in
    // the file that a failure prints.
    const int iStatus = std::system(("xmllint --noout" + strFiles + " 2>'" + errors.string() + "'").c_str());
    EXPECT_EQ(iStatus, 0) << ReadAll(errors);
}

TEST_F(clXmlFiles, ReadsFilesInThePlainForm)
{
    // Control bytes raw in values, ESC as the escape byte, bare '&' and '>' in
    // text, CR LF line ends, a line longer than the reader's pieces.
    const std::string strLong(10000, 'L');
    WriteAll(dir / "plain.xml", "\xEF\xBB\xBF" + strDecl +
                                    "\r\n"
                                    "<settings>\r\n"
                                    "\t<item v=\"x&quot;y\x1B\"z\" tab=\"a\tb\" nl=\"c\r\nd\"/>\r\n"
                                    "\tAT&T > 1\r\n"
                                    "\t<long t=\"" +
                                    strLong + "\">" + strLong + "</long>\r\n" + "</settings>");
    clXmlElement element;
    element.ParseFile((dir / "plain.xml").c_str());
    // Raw tab, CR and LF inside a value are each read as a blank, so CR LF leaves two between c
    // and d. The escaped quote appears as a plain one, and the text line loses its tab and line
    // end. Both long runs must arrive in full.
    EXPECT_EQ(Dump(element), "settings\"AT&T > 1\"(item{nl=c  d,tab=a b,v=x\"y\"z},long{t=" + strLong + "}\"" +
                                 strLong + "\")");
}

TEST_F(clXmlFiles, FileErrors)
{
    clXmlElement element("a");
    const std::string strMissingDir = (dir / "no-such-dir" / "a.xml").string();
    // The WriteFile rows expect the same texts as the ParseFile rows, prefix included.
    struct
    {
        std::function<void()> fn;
        std::string strMessage;
    } cases[] = {
        {[&] { element.ParseFile(nullptr); }, "clXmlElement::ParseFile(): cpFileName == NULL"},
        {[&] { element.ParseFile(""); }, "clXmlElement::ParseFile(): empty filename"},
        {[&] { element.ParseFile(strMissingDir.c_str()); },
         "clXmlElement::ParseFile(): fopen_s(): No such file or directory"},
        {[&] { element.WriteFile(nullptr); }, "clXmlElement::ParseFile(): cpFileName == NULL"},
        {[&] { element.WriteFile(""); }, "clXmlElement::ParseFile(): empty filename"},
        {[&] { element.WriteFile(strMissingDir.c_str()); },
         "clXmlElement::ParseFile(): fopen_s(): No such file or directory"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageOf(c.fn), c.strMessage);

    try
    {
        element.ParseFile(strMissingDir.c_str());
    }
    catch (const clXXml &e)
    {
        // Besides the message, the exception carries the system's error number.
        EXPECT_EQ(e.GetErrorCode(), ENOENT);
    }

    // ParseFile reports a cut-off root that ParseString accepts.
    WriteAll(dir / "cut.xml", "<a x=\"1\"><b/>");
    EXPECT_EQ(MessageOf([&] { element.ParseFile((dir / "cut.xml").c_str()); }),
              "clXmlElement::ParseFile(): stream terminated");
    // The exception does not empty the element: the part that was read stays available.
    EXPECT_EQ(Dump(element), "a{x=1}(b)");
    element.ParseString(clString("<a x=\"1\"><b/>"));
    EXPECT_EQ(Dump(element), "a{x=1}(b)");
}

TEST_F(clXmlFiles, FailedWriteKeepsTheOldFile)
{
    const fs::path path = dir / "settings.xml";
    const std::string strOld = strDecl + "\n<settings old=\"1\"/>\n";
    WriteAll(path, strOld);

    // Too deep to be read back: refused before the file is touched.
    std::unique_ptr<clXmlElement> chain(MakeChain(clXmlElement::iMaxDepth + 1));
    EXPECT_EQ(MessageOf([&] { chain->WriteFile(path.c_str()); }),
              "clXmlElement::Write(): nesting deeper than 256 levels");
    EXPECT_EQ(ReadAll(path), strOld);
    EXPECT_EQ(Listing(), std::vector<std::string>{"settings.xml"});

    // The disk fills up part-way: the file-size limit makes the writes fail.
    clXmlElement big("settings");
    // Makes 200000 bytes of text, about three times the limit set below, so the write cannot
    // succeed.
    for (int i = 0; i < 200; i++)
    {
        auto *pEntry = new clXmlElement("entry");
        pEntry->strText = std::string(1000, 'x').c_str();
        big.AppendElement(pEntry);
    }
    struct rlimit limitOld;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limitOld), 0);
    struct rlimit limitSmall = limitOld;
    // The soft limit alone is lowered. The hard one stays, so a process without privileges can
    // raise the soft limit again.
    limitSmall.rlim_cur = 64 * 1024;
    // Exceeding the limit raises SIGXFSZ, whose default action ends the process. Ignored, the
    // write fails with File too large instead. This has to be in place before the limit is.
    auto *pOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limitSmall), 0);
    // The message is stored and judged further down, so that limit and handler are back to normal
    // before a failing expectation writes output of its own.
    const std::string strMessage = MessageOf([&] { big.WriteFile(path.c_str()); });
    ::setrlimit(RLIMIT_FSIZE, &limitOld);
    std::signal(SIGXFSZ, pOldHandler);
    // Output passes through a stream buffer, so the failure can surface in one of the prints or in
    // the final flush.
    EXPECT_TRUE(strMessage == "clXmlElement::Write(): fprintf(): File too large" ||
                strMessage == "clXmlElement::WriteFile(): fflush(): File too large")
        << strMessage;
    EXPECT_EQ(ReadAll(path), strOld);
    EXPECT_EQ(Listing(), std::vector<std::string>{"settings.xml"});

    // A nameless child could not be read back: refused, the old file kept.
    clXmlElement nameless("settings");
    // The nameless element sits two levels down, so checking the root and its direct children
    // would not be enough to find it.
    nameless.AddElement("keep").AddElement("");
    EXPECT_EQ(MessageOf([&] { nameless.WriteFile(path.c_str()); }), "clXmlElement::Write(): empty element name");
    EXPECT_EQ(ReadAll(path), strOld);
    EXPECT_EQ(Listing(), std::vector<std::string>{"settings.xml"});

    // Without the limit the same tree replaces the file.
    big.WriteFile(path.c_str());
    clXmlElement back;
    back.ParseFile(path.c_str());
    ExpectSameTree(big, back, "big");
    EXPECT_EQ(Listing(), std::vector<std::string>{"settings.xml"});
}

// A link is written through to the file it ends at and stays a link; in a
// folder that takes no new file the file itself is rewritten, and a file
// that does not exist there cannot be made.
TEST_F(clXmlFiles, WritesThroughLinksAndInPlaceInALockedFolder)
{
    clXmlElement element("settings");
    element.AddElement("engine").SetAttribute("type", "null");
    const fs::path plain = dir / "plain.xml";
    element.WriteFile(plain.c_str());
    // Every written file has to match this text, whichever way it was reached.
    const std::string strExpected = ReadAll(plain);

    fs::create_directories(dir / "real");
    const fs::path target = dir / "real" / "settings.xml";
    WriteAll(target, "<old/>");
    // A relative target is resolved from the link's own directory, not from the working directory.
    fs::create_symlink("real/settings.xml", dir / "link.xml");
    // Points to the first link, so the writer has to follow two links to reach the file.
    fs::create_symlink(dir / "link.xml", dir / "chain.xml");
    // Its target does not exist yet. Writing through the link must create new.xml in the real
    // folder and not replace the link.
    fs::create_symlink("real/new.xml", dir / "dangling.xml");
    for (const char *cpLink : {"link.xml", "chain.xml", "dangling.xml"})
    {
        SCOPED_TRACE(cpLink);
        const fs::path link = dir / cpLink;
        element.WriteFile(link.c_str());
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadAll(link), strExpected);
    }
    EXPECT_EQ(ReadAll(target), strExpected);
    std::vector<std::string> vecReal;
    for (const auto &entry : fs::directory_iterator(dir / "real"))
        vecReal.push_back(entry.path().filename().string());
    std::sort(vecReal.begin(), vecReal.end());
    // Shows both that the dangling target was created and that no temporary file stayed in the
    // target's folder.
    EXPECT_EQ(vecReal, (std::vector<std::string>{"new.xml", "settings.xml"}));

    // The folder is the owner's (root's), the file the writer's.
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    const fs::path inside = locked / "settings.xml";
    WriteAll(inside, "<old/>");
    // Permission bits do not stop root, so when run as root the separation comes from ownership:
    // the folder stays root's and the file goes to user 65534. Otherwise the folder loses its
    // write bit while the file stays writable.
    if (geteuid() == 0)
        ASSERT_EQ(::chown(inside.c_str(), 65534, 65534), 0);
    else
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string strNone = (locked / "none.xml").string();
    // No new file can be made beside this one, so success means that the existing file was
    // rewritten in place.
    EXPECT_EQ(WithoutPrivileges([&] { return MessageOf([&] { element.WriteFile(inside.c_str()); }); }),
              "(nothing thrown)");
    EXPECT_EQ(WithoutPrivileges([&] { return MessageOf([&] { element.WriteFile(strNone.c_str()); }); }),
              "clXmlElement::ParseFile(): fopen_s(): Permission denied");
    // A tree that cannot be written leaves the file as it was.
    clXmlElement nameless("settings");
    nameless.AddElement("");
    // Matters most here, as an in-place write destroys the old text: the refusal has to come
    // before the file is changed.
    EXPECT_EQ(WithoutPrivileges([&] { return MessageOf([&] { nameless.WriteFile(inside.c_str()); }); }),
              "clXmlElement::Write(): empty element name");
    // Restored so that TearDown can delete what is inside.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(ReadAll(inside), strExpected);
    EXPECT_FALSE(fs::exists(strNone));
}

namespace
{

// The permission bits of path.
unsigned ModeOf(const fs::path &path)
{
    // The mask keeps the nine permission bits along with set-user, set-group and sticky.
    return unsigned(fs::status(path).permissions()) & 07777u;
}

// A settings tree of about uBytes bytes of text.
clXmlElement SettingsOfSize(const char *cpMark, size_t uBytes)
{
    // One entry counts as 100 bytes, 80 of them text and the rest an allowance for tags and
    // layout. A size of 1000 gives 10 entries, and a size that is not a multiple of 100 rounds up.
    clXmlElement settings("settings");
    settings.SetAttribute("mark", cpMark);
    for (size_t uSize = 0; uSize < uBytes; uSize += 100)
    {
        auto *pEntry = new clXmlElement("entry");
        pEntry->strText = std::string(80, 'x').c_str();
        settings.AppendElement(pEntry);
    }
    return settings;
}

}  // namespace

// A file its user made read-only is not written: refused, with its text and
// its mode; any other rewrite keeps the file's mode.
TEST_F(clXmlFiles, ReadOnlyFileIsRefusedAndARewriteKeepsTheMode)
{
    const clXmlElement element = SettingsOfSize("new", 300);
    const fs::path path = dir / "settings.xml";
    struct Case
    {
        unsigned uMode;
        const char *cpMessage;
    };
    const Case Cases[] = {
        {0444, "clXmlElement::WriteFile(): read-only file: Permission denied"},
        {0400, "clXmlElement::WriteFile(): read-only file: Permission denied"},
        {0640, "(nothing thrown)"},
        {0600, "(nothing thrown)"},
        {0664, "(nothing thrown)"},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.uMode);
        const std::string strOld = strDecl + "\n<settings old=\"1\"/>\n";
        // Removed first, as a file that the previous row made read-only could not be opened for
        // writing by an ordinary user.
        fs::remove(path);
        WriteAll(path, strOld);
        fs::permissions(path, fs::perms(c.uMode));
        // A copy, because WriteFile is called on a non-const element and may change it, as the
        // renaming of a nameless root shows.
        clXmlElement copy(element);
        EXPECT_EQ(MessageOf([&] { copy.WriteFile(path.c_str()); }), c.cpMessage);
        // Holds for refused and written rows alike. A file put in place of the old one would
        // otherwise have the mode it was created with.
        EXPECT_EQ(ModeOf(path), c.uMode);
        const bool bWritten = std::string(c.cpMessage) == "(nothing thrown)";
        // Compares two truth values: the old text must be there exactly when the write was
        // refused.
        EXPECT_EQ(ReadAll(path) == strOld, !bWritten);
        EXPECT_EQ(Listing(), std::vector<std::string>{"settings.xml"});
    }
}

// The folder takes no new file and the disk is full (a tmpfs of its own): the
// rewrite in place that needs more room fails and puts the old text back; one
// that fits in the file's room goes through, cut to its length.
TEST_F(clXmlFiles, InPlaceRewriteOnAFullDiskKeepsTheOldText)
{
    const fs::path mount = dir / "disk";
    fs::create_directories(mount);
    // The function passed in makes no expectations of its own. It collects its findings in a
    // string, which is judged after InSmallTmpfs has returned.
    const std::string strResult = InSmallTmpfs(mount.string(), 64, [&]() -> std::string {
        const fs::path locked = mount / "locked";
        fs::create_directories(locked);
        const fs::path path = locked / "settings.xml";
        clXmlElement old = SettingsOfSize("old", 3000);
        // Written while the folder still takes new files and the disk has room; both are taken
        // away next.
        old.WriteFile(path.c_str());
        const std::string strOld = ReadAll(path);
        if (geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) != 0)
            return "chown failed";
        fs::permissions(locked, fs::perms(0555));
        {
            // Fills the disk to its last byte.
            std::ofstream filler(mount / "filler", std::ios::binary);
            const std::string strBlock(4096, 'f');
            // Flushing after each block brings the full disk to light at once. The stream then
            // turns false and ends the loop, and the block's end closes the file but leaves it on
            // the disk.
            while (filler.write(strBlock.data(), strBlock.size()))
                filler.flush();
        }
        std::string strReport;
        // 90 entries against the 30 of the old file, so the rewrite needs room that the full disk
        // cannot give.
        clXmlElement bigger = SettingsOfSize("bigger", 9000);
        strReport += WithoutPrivileges([&] { return MessageOf([&] { bigger.WriteFile(path.c_str()); }); }) + "\n";
        strReport += std::string(ReadAll(path) == strOld ? "old text" : "changed") + "\n";
        clXmlElement smaller = SettingsOfSize("smaller", 1000);
        // With 10 entries it fits in the room that the file already has.
        strReport += WithoutPrivileges([&] { return MessageOf([&] { smaller.WriteFile(path.c_str()); }); }) + "\n";
        clXmlElement back;
        back.ParseFile(path.c_str());
        // The size is part of the report because a tail left over from the longer old text would
        // make the file larger than the tree needs.
        strReport += std::string(back.GetAttribute("mark").c_str()) + " " + std::to_string(back.listElements.size()) +
                     " " + std::to_string(fs::file_size(path)) + "\n";
        std::vector<std::string> vecNames;
        for (const auto &entry : fs::directory_iterator(locked))
            vecNames.push_back(entry.path().filename().string());
        for (const std::string &strName : vecNames)
            strReport += strName + ";";
        return strReport;
    });
    // A system that does not allow the mount counts as skipped and not as failed.
    if (strResult == strNoTmpfs)
        GTEST_SKIP() << "no mount namespace here";
    // The same tree is written under normal conditions to learn its exact file size. The report
    // must then read smaller, 10 entries and that size, followed by settings.xml as the folder's
    // sole file.
    clXmlElement smaller = SettingsOfSize("smaller", 1000);
    smaller.WriteFile((dir / "smaller.xml").c_str());
    EXPECT_EQ(strResult, "clXmlElement::WriteFile(): write(): No space left on device\n"
                         "old text\n"
                         "(nothing thrown)\n"
                         "smaller 10 " + std::to_string(fs::file_size(dir / "smaller.xml")) + "\n"
                         "settings.xml;");
}
