// The element tree: construction, lookups, edits and deep copies.
#include "system/clXmlElement.h"

#include <iterator>
#include <string>

const clString &clXmlElement::EmptyText()
{
    // Never destroyed: elements may outlive static destruction.
    static const clString *const pEmpty = new clString;
    return *pEmpty;
}

namespace
{

// Lets element take strName, the index key of its earlier namesake sibling,
// and the attribute names it has in common with that sibling, as shared
// text: a tree of many like elements keeps each name once.
void ShareNames(clXmlElement &element, const clString &strName, const clXmlElement &sibling)
{
    element.strName = strName;
    clXmlElement::AttributeMap &mapOwn = element.mapAttributes;
    auto iterSibling = sibling.mapAttributes.begin();
    // Both maps are sorted by name, so one pass is enough: iterSibling only moves forward, up to
    // the first name not below the current one. With own names a, c and sibling names b, c, the a
    // meets b and is left alone, then b is skipped and the two c entries meet.
    for (auto iter = mapOwn.begin(); iter != mapOwn.end();)
    {
        const auto iterNext = std::next(iter);
        while (iterSibling != sibling.mapAttributes.end() && iterSibling->first < iter->first)
            ++iterSibling;
        if (iterSibling == sibling.mapAttributes.end())
            break;
        if (iterSibling->first.Equals(iter->first))
        {
            // A map key is constant: swap it through the node, which stays.
            auto node = mapOwn.extract(iter);
            node.key() = iterSibling->first;
            // The new key equals the old one, so the node returns to its place just before
            // iterNext and the order of the map holds.
            mapOwn.insert(iterNext, std::move(node));
        }
        iter = iterNext;
    }
}

}  // namespace

clXmlElement::clXmlElement() : strName(EmptyText()), strText(EmptyText())
{
}

clXmlElement::clXmlElement(const char *cpName) : strName(cpName)
{
}

clXmlElement::clXmlElement(const clXmlElement &other)
{
    Assign(other);
}

// Deletes the whole subtree, each child clearing its own children in turn. An element that a
// parent still holds must first be taken out with RemoveElement, or the parent would later delete
// it a second time.
clXmlElement::~clXmlElement()
{
    try
    {
        Clear();
    }
    catch (...)
    {
    }
}

// The reference points into the map and lasts until the attribute is removed or the element is
// cleared or assigned to.
const clString &clXmlElement::GetAttribute(const char *cpName) const
{
    auto iter = mapAttributes.find(clString(cpName));
    if (iter == mapAttributes.end())
        throw clXXml(std::string("clXmlElement::GetAttribute(\"") + cpName + "\"): not found");
    return iter->second;
}

bool clXmlElement::GetAttribute(const clString **cppValue, const char *cpName) const
{
    auto iter = mapAttributes.find(clString(cpName));
    const clString *pValue = (iter == mapAttributes.end()) ? nullptr : &iter->second;
    if (cppValue)
        *cppValue = pValue;
    return pValue != nullptr;
}

clString clXmlElement::GetAttributeDefault(const char *cpName, const char *cpDefault) const
{
    auto iter = mapAttributes.find(clString(cpName));
    if (iter == mapAttributes.end())
        return clString(cpDefault);
    return iter->second;
}

void clXmlElement::SetAttribute(const char *cpName, const char *cpValue)
{
    mapAttributes[clString(cpName)] = cpValue;
}

bool clXmlElement::RemoveAttribute(const char *cpName)
{
    return mapAttributes.erase(clString(cpName)) != 0;
}

clXmlElement &clXmlElement::GetElement(const char *cpName)
{
    clXmlElement *pElement;
    if (!GetElement(&pElement, cpName))
        throw clXXml(std::string("clXmlElement::GetElement(\"") + cpName + "\"): not found");
    return *pElement;
}

bool clXmlElement::GetElement(clXmlElement **cppElement, const char *cpName)
{
    auto iter = mapElements.find(clString(cpName));
    clXmlElement *pElement = (iter == mapElements.end()) ? nullptr : iter->second;
    if (cppElement)
        *cppElement = pElement;
    return pElement != nullptr;
}

bool clXmlElement::FindElement(clXmlElement **cppElement, const char *cpElement,
                               const char *cpAttribute, const char *cpValue)
{
    // Namesakes are tried in map order, which AppendElement keeps as the order of appending; the
    // first match wins.
    for (auto range = EqualRange(cpElement); range.first != range.second; ++range.first)
    {
        const clString *pValue;
        // pValue is null when the attribute is missing, so the comparison must come second.
        if (range.first->second->GetAttribute(&pValue, cpAttribute) && pValue->Equals(cpValue))
        {
            if (cppElement)
                *cppElement = range.first->second;
            return true;
        }
    }
    if (cppElement)
        *cppElement = nullptr;
    return false;
}

clXmlElement::ElementRange clXmlElement::EqualRange(const char *cpName)
{
    return mapElements.equal_range(clString(cpName));
}

clXmlElement &clXmlElement::AddElement(const char *cpName)
{
    clXmlElement *pElement;
    if (GetElement(&pElement, cpName))
        return *pElement;
    pElement = new clXmlElement(cpName);
    try
    {
        AppendElement(pElement);
    }
    catch (...)
    {
        delete pElement;
        throw;
    }
    return *pElement;
}

// Takes ownership of pElement on success only: when it throws, neither container holds the element
// and the caller must still delete it, as AddElement and Assign do. The name must be set
// beforehand because it becomes the index key; changing strName later does not move the entry.
void clXmlElement::AppendElement(clXmlElement *pElement)
{
    // After the existing entries of the same name, the last of which lends
    // the new element its names.
    const auto iterAfter = mapElements.upper_bound(pElement->strName);
    if (iterAfter != mapElements.begin() && std::prev(iterAfter)->first.Equals(pElement->strName) &&
        std::prev(iterAfter)->second != pElement)
        ShareNames(*pElement, std::prev(iterAfter)->first, *std::prev(iterAfter)->second);
    auto iter = mapElements.emplace_hint(iterAfter, pElement->strName, pElement);
    try
    {
        listElements.push_back(pElement);
    }
    catch (...)
    {
        mapElements.erase(iter);
        throw;
    }
}

// Searches by pointer, as namesakes share a key. The element is detached but not deleted, so the
// caller owns it from then on. A pointer that is not a child changes nothing.
void clXmlElement::RemoveElement(clXmlElement *pElement)
{
    for (auto iter = mapElements.begin(); iter != mapElements.end(); ++iter)
    {
        if (iter->second == pElement)
        {
            mapElements.erase(iter);
            listElements.remove(pElement);
            return;
        }
    }
}

void clXmlElement::Clear()
{
    strText.Clear();
    mapAttributes.clear();
    ClearNodes();
}

void clXmlElement::ClearNodes()
{
    mapElements.clear();
    ElementList listOld;
    listOld.swap(listElements);
    for (clXmlElement *pElement : listOld)
        delete pElement;
}

// Builds the full copy before touching this element, so a throw while copying leaves it as it was,
// and the local copy frees the children made so far.
clXmlElement &clXmlElement::Assign(const clXmlElement &other)
{
    if (&other == this)
        return *this;
    // Copy first: other may be one of the children that Clear destroys.
    clXmlElement copy(nullptr);
    copy.strName = other.strName;
    copy.strText = other.strText;
    copy.mapAttributes = other.mapAttributes;
    for (const clXmlElement *pChild : other.listElements)
    {
        clXmlElement *pCopy = new clXmlElement(nullptr);
        try
        {
            // Filled before it is appended, since AppendElement needs its name for the index and
            // its attribute names for sharing.
            pCopy->Assign(*pChild);
            copy.AppendElement(pCopy);
        }
        catch (...)
        {
            delete pCopy;
            throw;
        }
    }
    Clear();
    strName = copy.strName;
    strText = copy.strText;
    // Clear has left these containers empty, so after the swaps copy holds no children and its
    // destructor deletes none of those handed over.
    mapAttributes.swap(copy.mapAttributes);
    mapElements.swap(copy.mapElements);
    listElements.swap(copy.listElements);
    return *this;
}
