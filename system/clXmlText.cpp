// The XML reader and the compact and indented writers of clXmlElement.
#include "system/clXmlElement.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/File.h"
#include "platform/StreamSync.h"
#include "system/clDirEntry.h"

namespace
{

// Turns XML text into a tree of elements and back. Reading runs from a string or a cleaned-up file
// into one recursive descent, in which parent and children advance a single shared text pointer;
// character data is gathered raw and its references are decoded once the element ends. Writing
// starts from one common start-tag builder and yields either a compact string or indented lines on
// a stream. Saving to a file goes through a synced temporary beside the target and a rename, with
// rewriting in place as the fallback. The escaping rules of the writers mirror what the reader
// trims, blanks and decodes.
const char *const cpDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// ESC quotes the next byte in an attribute value, so ParseFile has to let it through while it
// blanks the other control bytes.
const char cEscape = 0x1B;

[[noreturn]] void ThrowDepth(const char *cpMethod)
{
    throw clXXml(std::string("clXmlElement::") + cpMethod + "(): nesting deeper than " +
                 std::to_string(clXmlElement::iMaxDepth) + " levels");
}

bool IsAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsNameByte(unsigned char c)
{
    return IsAlnum(c) || c == '-' || c == '.' || c == '_';
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// Appends the name at *cppText and advances past it.
void GetStringA(const char **cppText, clString &strTarget)
{
    const char *cp = *cppText;
    while (IsNameByte(static_cast<unsigned char>(*cp)))
        strTarget.AppendChar(*cp++);
    *cppText = cp;
}

// Expects a code point that DecodeReference has already limited to 0x10FFFF and cleared of
// surrogates; nothing is checked here. The lead byte carries the top bits and each later byte six
// more: 0x20AC gives 0xE0|2, 0x80|2 and 0x80|0x2C, that is E2 82 AC.
void AppendUTF8(clString &strTarget, uint32_t uCode)
{
    if (uCode < 0x80)
    {
        strTarget.AppendChar(static_cast<char>(uCode));
    }
    else if (uCode < 0x800)
    {
        strTarget.AppendChar(static_cast<char>(0xC0 | (uCode >> 6)));
        strTarget.AppendChar(static_cast<char>(0x80 | (uCode & 0x3F)));
    }
    else if (uCode < 0x10000)
    {
        strTarget.AppendChar(static_cast<char>(0xE0 | (uCode >> 12)));
        strTarget.AppendChar(static_cast<char>(0x80 | ((uCode >> 6) & 0x3F)));
        strTarget.AppendChar(static_cast<char>(0x80 | (uCode & 0x3F)));
    }
    else
    {
        strTarget.AppendChar(static_cast<char>(0xF0 | (uCode >> 18)));
        strTarget.AppendChar(static_cast<char>(0x80 | ((uCode >> 12) & 0x3F)));
        strTarget.AppendChar(static_cast<char>(0x80 | ((uCode >> 6) & 0x3F)));
        strTarget.AppendChar(static_cast<char>(0x80 | (uCode & 0x3F)));
    }
}

// Decodes the reference that begins with the '&' at cp into strTarget: one of
// the five predefined entities, or a decimal or hexadecimal character
// reference to a code point other than 0 and the surrogates. Returns the bytes
// it spans, or 0 (and appends nothing) when cp begins no such reference.
size_t DecodeReference(const char *cp, clString &strTarget)
{
    static const struct
    {
        const char *cpName;
        size_t sizeName;
        char c;
    } entities[] = {
        {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&apos;", 6, '\''}, {"&quot;", 6, '"'},
    };
    // strncmp stops at the terminating zero, so a text that ends inside an entity is compared
    // without reading past it.
    for (const auto &entity : entities)
    {
        if (std::strncmp(cp, entity.cpName, entity.sizeName) == 0)
        {
            strTarget.AppendChar(entity.c);
            return entity.sizeName;
        }
    }
    if (cp[1] != '#')
        return 0;
    // Only a lower-case x marks hexadecimal. In "&#X41;" the X is no decimal digit, so no digits
    // are counted and the reference is refused.
    const bool bHex = (cp[2] == 'x');
    size_t sizeRef = bHex ? 3 : 2;
    uint32_t uCode = 0;
    size_t sizeDigits = 0;
    for (;; sizeRef++, sizeDigits++)
    {
        const unsigned char c = static_cast<unsigned char>(cp[sizeRef]);
        uint32_t uDigit;
        if (c >= '0' && c <= '9')
            uDigit = c - '0';
        else if (bHex && c >= 'a' && c <= 'f')
            uDigit = c - 'a' + 10;
        else if (bHex && c >= 'A' && c <= 'F')
            uDigit = c - 'A' + 10;
        else
            break;
        // Checking the limit after each digit keeps the product small: at most 0x10FFFF * 16 + 15,
        // which fits 32 bits, so a long run of digits cannot wrap round to a valid code.
        uCode = uCode * (bHex ? 16 : 10) + uDigit;
        if (uCode > 0x10FFFF)
            return 0;
    }
    if (sizeDigits == 0 || cp[sizeRef] != ';' || uCode == 0 || (uCode >= 0xD800 && uCode <= 0xDFFF))
        return 0;
    AppendUTF8(strTarget, uCode);
    // sizeRef is the index of the ';', so one more is the length. For "&#x41;" the digits start at
    // 3, the ';' stands at 5, and 6 is returned after 'A' is appended.
    return sizeRef + 1;
}

// Reads an attribute value up to its closing double quote, which is stepped
// over. ESC takes the byte after it literally (a double quote included); an
// '&' that begins no known reference is dropped with what follows it up to
// the next ';', which stays.
void GetString(const char **cppText, clString &strTarget)
{
    const char *cp = *cppText;
    for (;;)
    {
        char c = *cp;
        if (c == cEscape)
        {
            c = *++cp;
            // An '&' after ESC is not taken literally: it falls through to the reference handling
            // below, with the ESC already dropped. A zero falls through as well, so that the end
            // of the text is reported and not stepped over.
            if (c != '&' && c != 0)
            {
                strTarget.AppendChar(c);
                cp++;
                continue;
            }
        }
        if (c == 0)
            throw clXXml("clXmlElement::GetString(): stream terminated");
        if (c == '"')
        {
            cp++;
            break;
        }
        if (c != '&')
        {
            strTarget.AppendChar(c);
            cp++;
            continue;
        }
        const size_t sizeRef = DecodeReference(cp, strTarget);
        if (sizeRef > 0)
        {
            cp += sizeRef;
            continue;
        }
        // The '&' itself is stepped over before the first test. "a&foo;b" therefore reads as
        // "a;b", while in "a&b" followed by the closing quote the quote still ends the value and
        // leaves "a".
        do
            cp++;
        while (*cp != 0 && *cp != ';' && *cp != '"');
        if (*cp == 0)
            throw clXXml("clXmlElement::GetString(): stream terminated");
        if (*cp == '"')
        {
            cp++;
            break;
        }
        strTarget.AppendChar(';');
        cp++;
    }
    *cppText = cp;
}

// Decodes the references of character data in place; an '&' that begins none
// is kept as it stands.
void DecodeText(clString &strText)
{
    const char *cpText = strText.c_str();
    if (std::strchr(cpText, '&') == nullptr)
        return;
    // The result needs its own buffer because cp walks through strText's. Output is not scanned
    // again, so "&amp;lt;" becomes the four characters "&lt;" and not '<'.
    clString strDecoded;
    for (const char *cp = cpText; *cp != 0;)
    {
        if (*cp == '&')
        {
            const size_t sizeRef = DecodeReference(cp, strDecoded);
            if (sizeRef > 0)
            {
                cp += sizeRef;
                continue;
            }
        }
        strDecoded.AppendChar(*cp++);
    }
    strText = strDecoded;
}

// Decimal form. Callers pass control bytes or a space, so the longest result is "&#127;", six
// characters and the terminator, within caRef.
void AppendCharRef(clString &strTarget, unsigned char c)
{
    char caRef[8];
    std::snprintf(caRef, sizeof(caRef), "&#%u;", static_cast<unsigned>(c));
    strTarget += caRef;
}

// Appends strValue escaped: the five markup characters as entities, control
// bytes as character references. For character data (bText) a space at
// either end becomes a reference too, so that trimming on reading keeps it.
void AppendEscaped(clString &strTarget, const clString &strValue, bool bText)
{
    const char *cpValue = strValue.c_str();
    const size_t sizeValue = std::strlen(cpValue);
    for (size_t i = 0; i < sizeValue; i++)
    {
        const unsigned char c = static_cast<unsigned char>(cpValue[i]);
        switch (c)
        {
        case '<': strTarget += "&lt;"; break;
        case '>': strTarget += "&gt;"; break;
        case '&': strTarget += "&amp;"; break;
        case '\'': strTarget += "&apos;"; break;
        case '"': strTarget += "&quot;"; break;
        default:
            // A raw line break would come back from ParseFile as a space; "&#10;" survives because
            // references are decoded after that replacement. Only the outermost spaces need the
            // same care: "  a" is written as "&#32; a", and trimming stops at the reference.
            if (IsControl(c) || (bText && c == ' ' && (i == 0 || i + 1 == sizeValue)))
                AppendCharRef(strTarget, c);
            else
                strTarget.AppendChar(static_cast<char>(c));
        }
    }
}

// "<name" and the attributes in name order.
void AppendStartTag(clString &strTarget, const clXmlElement &element)
{
    strTarget += "<";
    strTarget += element.strName;
    for (const auto &attribute : element.mapAttributes)
    {
        strTarget += " ";
        strTarget += attribute.first;
        strTarget += "=\"";
        AppendEscaped(strTarget, attribute.second, false);
        strTarget += "\"";
    }
}

// Steps over the comment whose "<!--" ends at *cppText.
void SkipComment(const char **cppText)
{
    // The search starts behind the opening "<!--", so its own dashes cannot serve as the end:
    // "<!-->" does not close itself.
    const char *cpEnd = std::strstr(*cppText, "-->");
    if (cpEnd == nullptr)
        throw clXXml("clXmlElement::SkipComment(): parse error, comment doesn't end");
    *cppText = cpEnd + 3;
}

void WriteText(FILE *fp, const char *cpText)
{
    if (std::fputs(cpText, fp) < 0)
        throw clXXml("clXmlElement::Write(): fprintf()", errno);
}

void WriteTabs(FILE *fp, int iDepth)
{
    for (int i = 0; i < iDepth; i++)
        std::fputc('\t', fp);
}

// Creates a new file beside strPath under a name that no file has yet.
FILE *CreateTempBeside(const clString &strPath, clString &strTemp)
{
    // Shared by all threads of the process, so two saves in the same clock tick still get
    // different names.
    static std::atomic<uint32_t> uCounter{0};
    const uint64_t uTime = static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int iTry = 0;; iTry++)
    {
        char caSuffix[40];
        std::snprintf(caSuffix, sizeof(caSuffix), ".%llx-%x.tmp",
                      static_cast<unsigned long long>(uTime), static_cast<unsigned>(uCounter++));
        strTemp = strPath + caSuffix;
        // The "x" mode makes fopen fail with EEXIST where the name is taken, instead of emptying
        // someone's file. Only that error is worth another name; after 17 attempts it is returned
        // like the others.
        FILE *fp = std::fopen(strTemp.c_str(), "wx");
        if (fp != nullptr || errno != EEXIST || iTry == 16)
            return fp;
    }
}

// The file a chain of symbolic links ends at (strPath when it is none); the
// last target need not exist.
clString LinkTarget(const clString &strPath)
{
    std::filesystem::path Path(strPath.c_str());
    std::error_code Error;
    // The hop limit ends a ring of links. A path that does not exist is no link and ends the loop
    // too, which lets a dangling link name the file to be created.
    for (int iHop = 0; iHop < 40 && std::filesystem::is_symlink(Path, Error); iHop++)
    {
        const std::filesystem::path Target = std::filesystem::read_symlink(Path, Error);
        if (Error)
            break;
        // A relative target counts from the folder of the link, not from the working directory:
        // /a/link pointing to b/f gives /a/b/f.
        Path = Target.is_absolute() ? Target : Path.parent_path() / Target;
    }
    return clString(Path.c_str());
}

// The declaration and the indented tree, flushed to the disk.
void WriteDocument(const clXmlElement &Root, FILE *fp)
{
    std::fputs(cpDeclaration, fp);
    std::fputc('\n', fp);
    Root.Write(fp, 0);
    // Stream output is buffered, so a full disk may show only here. Syncing before the caller
    // renames the file keeps the new name from pointing to text that has not reached the disk.
    const int iSync = platform::SyncStream(fp);
    if (iSync != 0)
        throw clXXml("clXmlElement::WriteFile(): fflush()", iSync);
}

// Writes strText from the start of the file iFD and cuts the file after
// it; 0 or the errno value of the failed call.
int Overwrite(int iFD, const std::string &strText)
{
    int64_t iPosition = 0;
    uint64_t sizeDone = 0;
    // The position is wherever ReadWhole or a failed earlier write left it, so each pass has to go
    // back to the start.
    int iResult = platform::SeekFile(iFD, platform::SeekOrigin::Begin, 0, iPosition);
    if (iResult == 0)
        iResult = platform::WriteFull(iFD, strText.data(), strText.size(), sizeDone);
    if (iResult == 0 && sizeDone < strText.size())
        iResult = ENOSPC;
    // Cutting comes after writing so that the file keeps its room until the new text is in. With
    // 500 old and 300 new bytes, this removes the last 200 old ones.
    if (iResult == 0)
        iResult = platform::TruncateFile(iFD, int64_t(strText.size()));
    if (iResult == 0)
        iResult = platform::SyncFile(iFD);
    return iResult;
}

// The file's whole text; 0 or the errno value of the failed call.
int ReadWhole(int iFD, std::string &strText)
{
    int64_t iSize = 0;
    int iResult = platform::FileSize(iFD, iSize);
    if (iResult != 0)
        return iResult;
    strText.resize(size_t(iSize));
    uint64_t sizeDone = 0;
    iResult = platform::ReadFull(iFD, strText.data(), strText.size(), sizeDone);
    // Fewer bytes than the reported size may arrive; the unread tail of zeros must not count as
    // old text.
    strText.resize(size_t(sizeDone));
    return iResult;
}

// The whole text first, so that a tree that cannot be written leaves the
// file alone; then the file is written over without truncating it first. A
// write that fails part-way (a full disk) puts the old text back: its bytes
// fit in the room the file had.
void WriteInPlace(const clXmlElement &Root, const clString &strPath)
{
    // This file has no name in the target's folder, which is known to refuse new files, and it
    // vanishes when closed.
    FILE *fpText = std::tmpfile();
    if (fpText == nullptr)
        throw clXXml("clXmlElement::WriteFile(): tmpfile()", errno);
    std::string strText;
    try
    {
        WriteDocument(Root, fpText);
        std::rewind(fpText);
        char caBlock[4096];
        size_t sizeRead;
        while ((sizeRead = std::fread(caBlock, 1, sizeof(caBlock), fpText)) > 0)
            strText.append(caBlock, sizeRead);
        if (std::ferror(fpText))
            throw clXXml("clXmlElement::WriteFile(): fread()", errno);
    }
    catch (...)
    {
        std::fclose(fpText);
        throw;
    }
    std::fclose(fpText);
    int iFD = platform::InvalidFile;
    int iResult = platform::OpenFile(strPath.c_str(), platform::FileAccess::ReadWrite,
                                     platform::FileDisposition::OpenExisting, false, platform::FileHint::None, iFD);
    if (iResult != 0)
        throw clXXml("clXmlElement::ParseFile(): fopen_s()", iResult);
    std::string strOld;
    // The old text must be in memory before the first byte is overwritten, since it is the only
    // copy to restore from.
    iResult = ReadWhole(iFD, strOld);
    if (iResult != 0)
    {
        platform::CloseFile(iFD);
        throw clXXml("clXmlElement::WriteFile(): read()", iResult);
    }
    const int iWrite = Overwrite(iFD, strText);
    // The old text is put back only after a failed write. The descriptor is closed before either
    // result is thrown, and a failed restore is reported ahead of the write error that led to it.
    const int iBack = iWrite != 0 ? Overwrite(iFD, strOld) : 0;
    const int iClose = platform::CloseFile(iFD);
    if (iWrite != 0 && iBack != 0)
        throw clXXml("clXmlElement::WriteFile(): the old text could not be put back", iBack);
    if (iWrite != 0)
        throw clXXml("clXmlElement::WriteFile(): write()", iWrite);
    if (iClose != 0)
        throw clXXml("clXmlElement::WriteFile(): close()", iClose);
}

}  // namespace

// Clear keeps the name and Parse appends to it, so the name is emptied separately; otherwise
// reading "b" into an element named "a" would give "ab".
void clXmlElement::ParseString(const clString &strXml)
{
    Clear();
    strName.Clear();
    const char *cpText = strXml.c_str();
    Parse(&cpText);
}

// The element is emptied before the arguments are checked, so a failed call does not leave the
// previous content in place.
void clXmlElement::ParseFile(const char *cpFileName)
{
    Clear();
    strName.Clear();
    if (cpFileName == nullptr)
        throw clXXml("clXmlElement::ParseFile(): cpFileName == NULL");
    if (*cpFileName == 0)
        throw clXXml("clXmlElement::ParseFile(): empty filename");
    const clString strPath = clDirEntry::TransformPath(cpFileName);
    FILE *fp = std::fopen(strPath.c_str(), "r");
    if (fp == nullptr)
        throw clXXml("clXmlElement::ParseFile(): fopen_s()", errno);
    clString strXml;
    try
    {
        char caPiece[4095];
        while (std::fgets(caPiece, sizeof(caPiece), fp) != nullptr)
        {
            for (char *cp = caPiece; *cp != 0; cp++)
            {
                // Line breaks and tabs become spaces, which joins the file into one line. Bytes of
                // 0x80 and above are not controls, so UTF-8 sequences pass unchanged.
                if (IsControl(static_cast<unsigned char>(*cp)) && *cp != cEscape)
                    *cp = ' ';
            }
            strXml += caPiece;
        }
    }
    catch (...)
    {
        std::fclose(fp);
        throw;
    }
    std::fclose(fp);
    const char *cpText = strXml.c_str();
    if (!Parse(&cpText))
        throw clXXml("clXmlElement::ParseFile(): stream terminated");
}

bool clXmlElement::Parse(const char **cppText)
{
    return Parse(cppText, 0);
}

// iDepth is 0 for the element the caller reads and grows by one per child. The pointer is shared
// through the recursion, so after a child returns, its parent goes on right behind the child's end
// tag.
bool clXmlElement::Parse(const char **cppText, int iDepth)
{
    const char *&cp = *cppText;
    // Declarations and comments before the start tag.
    for (;;)
    {
        // Whatever precedes a '<' is skipped, which also disposes of the rest of a declaration
        // after its "?xml" has been recognised.
        while (*cp != 0 && *cp != '<')
            cp++;
        if (*cp == 0)
            throw clXXml("clXmlElement::Parse(): start tag not found");
        cp++;
        if (*cp == '?')
        {
            if (std::strncmp(cp, "?xml", 4) != 0)
                throw clXXml("clXmlElement::Parse(): non-XML document type");
            cp++;
        }
        else if (std::strncmp(cp, "!--", 3) == 0)
        {
            cp += 3;
            SkipComment(&cp);
        }
        else
        {
            break;
        }
    }
    GetStringA(&cp, strName);
    // A nameless element could not be written back readably: refused once
    // its start tag ends, or the text ends inside it.
    const auto RefuseNameless = [this] {
        if (strName.IsEmpty())
            throw clXXml("clXmlElement::Parse(): empty element name");
    };

    // The rest of the start tag: attributes and separators up to ">" or "/>".
    bool bEmpty = false;
    for (;;)
    {
        const char c = *cp;
        if (c == 0)
        {
            RefuseNameless();
            return false;
        }
        if (IsAlnum(static_cast<unsigned char>(c)))
        {
            GetAttr(&cp);
        }
        else if (c == '/')
        {
            // The flag outlasts this branch: in <a / b="1"> the slash makes the element empty
            // although an attribute follows, and the later '>' returns without looking for
            // content.
            bEmpty = true;
            if (cp[1] == '>')
            {
                RefuseNameless();
                cp += 2;
                return true;
            }
            // The step below passes the slash and the byte after it, so a terminator in that place
            // must be caught first.
            if (cp[1] == 0)
            {
                RefuseNameless();
                return false;
            }
            cp += 2;
            if (*cp == '>')
            {
                RefuseNameless();
                cp++;
                return true;
            }
        }
        else if (c == '>')
        {
            RefuseNameless();
            cp++;
            if (bEmpty)
                return true;
            break;
        }
        else
        {
            cp++;
        }
    }

    // Content: text, comments and children up to the matching end tag.
    for (;;)
    {
        const char c = *cp;
        if (c == 0)
        {
            DecodeText(strText);
            return false;
        }
        if (c != '<')
        {
            // Pieces of text around children and comments run together: <a>x<b/>y</a> gives the
            // text "xy" and one child.
            strText.AppendChar(c);
            cp++;
        }
        else if (cp[1] == '/')
        {
            cp += 2;
            clString strEnd;
            GetStringA(&cp, strEnd);
            // The '>' must follow the name at once; "</a >" is refused.
            if (*cp != '>')
                throw clXXml("clXmlElement::Parse(): parse error");
            if (!strEnd.Equals(strName))
                throw clXXml(std::string("clXmlElement::Parse(): non matching end tags: ") +
                             strName.c_str() + " != " + strEnd.c_str());
            cp++;
            if (!strText.IsEmpty())
            {
                // Trimming comes before decoding, so that a space written as "&#32;" at either end
                // is kept.
                strText.Clean();
                DecodeText(strText);
                if (strText.IsEmpty())
                    strText = EmptyText();
            }
            return true;
        }
        else if (std::strncmp(cp + 1, "!--", 3) == 0)
        {
            cp += 4;
            SkipComment(&cp);
        }
        else if (std::strncmp(cp + 1, "?xml", 4) == 0)
        {
            // Without this check the child's own Parse would skip the declaration and take the
            // next tag as its start.
            throw clXXml("clXmlElement::Parse(): declaration inside an element");
        }
        else
        {
            // The root is level 0, so a child at level 255 is read and one at 256 is refused. This
            // also bounds the recursion.
            if (iDepth + 1 >= iMaxDepth)
                ThrowDepth("Parse");
            clXmlElement *pChild = new clXmlElement;
            bool bComplete;
            try
            {
                // The child is attached only when complete, because AppendElement indexes it by a
                // name that is known only after reading. Until then this call owns it and deletes
                // it on an exception.
                bComplete = pChild->Parse(&cp, iDepth + 1);
                if (bComplete)
                    AppendElement(pChild);
            }
            catch (...)
            {
                delete pChild;
                throw;
            }
            // A child cut off by the end of the text is dropped, and false passes up through each
            // level to the first caller: ParseString keeps what was read, ParseFile throws.
            if (!bComplete)
            {
                delete pChild;
                return false;
            }
        }
    }
}

// Expects the name, '=' and a double quote without gaps between them.
void clXmlElement::GetAttr(const char **cppText)
{
    clString strAttribute;
    GetStringA(cppText, strAttribute);
    if (**cppText != '=')
        throw clXXml("clXmlElement::GetAttr(): parse error, missing '='");
    ++*cppText;
    if (**cppText != '"')
        throw clXXml("clXmlElement::GetAttr(): parse error, missing starting '\"'");
    ++*cppText;
    clString strValue;
    GetString(cppText, strValue);
    // A repeated attribute replaces the earlier value.
    mapAttributes[strAttribute] = strValue;
}

void clXmlElement::ToString(clString &strTarget) const
{
    // Built aside, so that strTarget keeps its old content when a nameless or too deep element
    // throws.
    clString strXml(cpDeclaration);
    ToStringElement(strXml, 0);
    strTarget = strXml;
}

void clXmlElement::ToStringElement(clString &strTarget) const
{
    ToStringElement(strTarget, 0);
}

void clXmlElement::ToStringElement(clString &strTarget, int iDepth) const
{
    if (iDepth >= iMaxDepth)
        ThrowDepth("ToStringElement");
    if (strName.IsEmpty())
        throw clXXml("clXmlElement::ToStringElement(): empty element name");
    AppendStartTag(strTarget, *this);
    if (strText.IsEmpty() && listElements.empty())
    {
        strTarget += "/>";
        return;
    }
    strTarget += ">";
    // The text goes before all the children, whatever their order was in the source. Reading it
    // back gives the same text and the same list of children.
    AppendEscaped(strTarget, strText, true);
    for (const clXmlElement *pChild : listElements)
        pChild->ToStringElement(strTarget, iDepth + 1);
    strTarget += "</";
    strTarget += strName;
    strTarget += ">";
}

void clXmlElement::Write(FILE *fp, int iDepth) const
{
    if (iDepth >= iMaxDepth)
        ThrowDepth("Write");
    if (strName.IsEmpty())
        throw clXXml("clXmlElement::Write(): empty element name");
    clString strLine;
    AppendStartTag(strLine, *this);
    if (strText.IsEmpty() && listElements.empty())
    {
        strLine += "/>\n";
        WriteTabs(fp, iDepth);
        WriteText(fp, strLine.c_str());
        return;
    }
    strLine += ">\n";
    WriteTabs(fp, iDepth);
    WriteText(fp, strLine.c_str());
    if (!strText.IsEmpty())
    {
        // The text gets a line of its own. When ParseFile reads it back, the added breaks and tabs
        // are spaces at the ends of the text and are trimmed, while the text's own end spaces were
        // written as references.
        strLine.Clear();
        AppendEscaped(strLine, strText, true);
        strLine += "\n";
        WriteTabs(fp, iDepth);
        WriteText(fp, strLine.c_str());
    }
    for (const clXmlElement *pChild : listElements)
        pChild->Write(fp, iDepth + 1);
    strLine = "</";
    strLine += strName;
    strLine += ">\n";
    WriteTabs(fp, iDepth);
    WriteText(fp, strLine.c_str());
}

void clXmlElement::WriteFile(const char *cpFileName)
{
    if (cpFileName == nullptr)
        throw clXXml("clXmlElement::ParseFile(): cpFileName == NULL");
    if (*cpFileName == 0)
        throw clXXml("clXmlElement::ParseFile(): empty filename");
    // Links are resolved first because rename would otherwise replace the link itself, and the
    // temporary has to stand beside the real file.
    const clString strPath = LinkTarget(clDirEntry::TransformPath(cpFileName));
    unsigned uMode = 0;
    const bool bExisting = platform::QueryFileMode(strPath.c_str(), uMode) == 0;
    // Renaming over a file needs write access to its folder only, so a read-only file would be
    // replaced without this check. 0222 covers owner, group and others: 0444 is refused, 0464 is
    // not.
    if (bExisting && (uMode & 0222u) == 0)
        throw clXXml("clXmlElement::WriteFile(): read-only file", EACCES);
    // The name given here stays on the element after the save.
    if (strName.IsEmpty())
        strName = "xml";
    clString strTemp;
    FILE *fp = CreateTempBeside(strPath, strTemp);
    if (fp == nullptr)
    {
        // Saved at once, since the IsFile call may change errno.
        const int iErrno = errno;
        // A folder that takes no new file: the file itself is rewritten.
        if ((iErrno != EACCES && iErrno != EPERM) || !clDirEntry::IsFile(strPath))
            throw clXXml("clXmlElement::ParseFile(): fopen_s()", iErrno);
        WriteInPlace(*this, strPath);
        return;
    }
    try
    {
        WriteDocument(*this, fp);
    }
    catch (...)
    {
        std::fclose(fp);
        std::remove(strTemp.c_str());
        throw;
    }
    // Closing can still report a failed write; the old file has not been touched at this point.
    if (std::fclose(fp) != 0)
    {
        const int iErrno = errno;
        std::remove(strTemp.c_str());
        throw clXXml("clXmlElement::WriteFile(): fclose()", iErrno);
    }
    // Set while the file still has its temporary name, so that the final name never shows other
    // permission bits. A file that did not exist keeps those it was created with.
    const int iMode = bExisting ? platform::SetFileMode(strTemp.c_str(), uMode) : 0;
    if (iMode != 0)
    {
        std::remove(strTemp.c_str());
        throw clXXml("clXmlElement::WriteFile(): chmod()", iMode);
    }
    // The old text is replaced in this one step; a failure here, as in the steps before, only
    // costs the temporary.
    if (std::rename(strTemp.c_str(), strPath.c_str()) != 0)
    {
        const int iErrno = errno;
        std::remove(strTemp.c_str());
        throw clXXml("clXmlElement::WriteFile(): rename()", iErrno);
    }
}
