// clXmlElement: one XML element (name, text, attributes and the children it
// owns), with the reader of the program's XML dialect and its two writers. A
// document is its root element; a child keeps no reference to its parent.
//
// Every failure throws clXXml with a "clXmlElement::Method(): detail" message.
#pragma once

#include <cstdio>
#include <list>
#include <map>
#include <utility>

#include "core/clException.h"
#include "core/clString.h"

class clXmlElement
{
public:
    // Both maps order names byte-wise unsigned (clString::Compare).
    using ElementMap = std::multimap<clString, clXmlElement *>;
    using AttributeMap = std::map<clString, clString>;
    using ElementList = std::list<clXmlElement *>;
    using ElementRange = std::pair<ElementMap::iterator, ElementMap::iterator>;

    // Deepest nesting, in element levels, that the reader accepts and the
    // writers write; deeper text or trees throw clXXml.
    static constexpr int iMaxDepth = 256;

    // Index of the children by the name they had when attached; entries of
    // one name stand in attachment order. Change only through the operations.
    ElementMap mapElements;
    clString strName;
    // All character data of the element, trimmed at both ends when read.
    clString strText;
    // Attributes in name order; change only through the operations.
    AttributeMap mapAttributes;
    // The owned children in document order; change only through the operations.
    ElementList listElements;

    // Empty element; its empty name and text share one process-wide buffer
    // until written.
    clXmlElement();
    explicit clXmlElement(const char *cpName);
    // Deep copy (Assign).
    clXmlElement(const clXmlElement &other);
    clXmlElement &operator=(const clXmlElement &) = delete;
    // Destroys the whole subtree; never throws.
    virtual ~clXmlElement();

    // The stored value; throws clXXml when the attribute is absent.
    const clString &GetAttribute(const char *cpName) const;
    // True with *cppValue set to the stored value, or false with null; a null
    // cppValue only tests.
    bool GetAttribute(const clString **cppValue, const char *cpName) const;
    // The value when present, else cpDefault.
    clString GetAttributeDefault(const char *cpName, const char *cpDefault) const;
    // Replaces the value, or adds the attribute.
    void SetAttribute(const char *cpName, const char *cpValue);
    // Removes the attribute; true when there was one.
    bool RemoveAttribute(const char *cpName);

    // The earliest attached child of that name; throws clXXml when none.
    clXmlElement &GetElement(const char *cpName);
    // True with *cppElement set to that child, or false with null; a null
    // cppElement only tests.
    bool GetElement(clXmlElement **cppElement, const char *cpName);
    // The earliest attached child named cpElement whose attribute cpAttribute
    // is exactly cpValue; false with null when none.
    bool FindElement(clXmlElement **cppElement, const char *cpElement,
                     const char *cpAttribute, const char *cpValue);
    // The index entries of the children of that name, in attachment order.
    ElementRange EqualRange(const char *cpName);
    // The earliest child of that name, created and appended when there is none.
    clXmlElement &AddElement(const char *cpName);
    // Appends a child created by the caller and takes ownership of it.
    void AppendElement(clXmlElement *pElement);
    // Detaches pElement without destroying it: the caller owns it again. An
    // element that is not a child of this one is ignored.
    void RemoveElement(clXmlElement *pElement);

    // Empties the text, the attributes and the children; the name stays.
    void Clear();
    // Destroys every child; name, text and attributes stay.
    void ClearNodes();
    // Makes this element a deep copy of other; assigning itself changes nothing.
    clXmlElement &Assign(const clXmlElement &other);

    // Empties the element, name included, and reads one element from strXml.
    // An element cut off by the end of the text is kept as read, unreported.
    // A start tag without a name and a declaration inside an element are
    // refused.
    void ParseString(const clString &strXml);
    // Empties the element and reads one element from the file cpFileName
    // (UTF-8). Throws also when the file ends before the element does.
    void ParseFile(const char *cpFileName);
    // Reads one element from *cppText on, advancing *cppText over what it
    // consumes; adds to this element. True when the element was completed,
    // false when the text ended first.
    bool Parse(const char **cppText);
    // Reads the attribute at *cppText and advances past its closing quote.
    void GetAttr(const char **cppText);

    // Replaces strTarget with the declaration and the compact form. The
    // writers refuse an element without a name (clXXml), which could not be
    // read back.
    void ToString(clString &strTarget) const;
    // Appends the compact form, without declaration.
    void ToStringElement(clString &strTarget) const;
    // Writes the indented form at iDepth tabs to a text stream.
    void Write(FILE *fp, int iDepth) const;
    // Writes the declaration and the indented form to cpFileName (UTF-8),
    // replacing the file only once the whole text is safely written: a failed
    // write leaves the old file as it was. A symbolic link is written
    // through: its target is replaced and the link stays. The new file keeps
    // the old one's permission bits; a file without any write permission is
    // read-only and refused (EACCES). Where the folder takes no new file
    // (EACCES, EPERM), an existing file is rewritten in place once the whole
    // text is made, and gets its old text back when that write fails. A
    // nameless root is named "xml".
    void WriteFile(const char *cpFileName);

private:
    static const clString &EmptyText();
    bool Parse(const char **cppText, int iDepth);
    void ToStringElement(clString &strTarget, int iDepth) const;
};
