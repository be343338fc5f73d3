/*
 * Checks the tree operations of clXmlElement in memory: attributes, child lookup, ownership and
 * deep copying. An element holds its children twice, in listElements by order of attachment and in
 * mapElements by name, and the tests compare both after changes. AppendElement hands a child to
 * its parent, which destroys it in ClearNodes, Clear or its destructor, while RemoveElement hands
 * it back to the caller. Small helpers turn the containers into vectors, so that a whole result is
 * compared in one expectation.
 */
#include "system/clXmlElement.h"
#include "tests/system/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// An element that reports its destruction.
struct clProbeElement : public clXmlElement
{
    // The flag belongs to the caller, since it is read after the element is gone, and must outlive
    // the element. The constructor does not reset it, so a test that reuses a flag has to.
    clProbeElement(const char *cpName, bool &bDestroyed) : clXmlElement(cpName), pbDestroyed(&bDestroyed) {}
    ~clProbeElement() override { *pbDestroyed = true; }
    bool *pbDestroyed;
};

// Keeps the order of the map, which makes the sorting itself testable.
std::vector<std::string> AttributeNames(const clXmlElement &element)
{
    std::vector<std::string> vecNames;
    for (const auto &attribute : element.mapAttributes)
        vecNames.push_back(attribute.first.c_str());
    return vecNames;
}

std::vector<const clXmlElement *> Children(const clXmlElement &element)
{
    return {element.listElements.begin(), element.listElements.end()};
}

// Walks the index and not the list, so it can reveal an index entry that no longer matches the
// children. An unknown name gives an empty vector.
std::vector<clXmlElement *> RangeOf(clXmlElement &element, const char *cpName)
{
    std::vector<clXmlElement *> vecFound;
    for (auto range = element.EqualRange(cpName); range.first != range.second; ++range.first)
        vecFound.push_back(range.first->second);
    return vecFound;
}

}  // namespace

TEST(clXmlElement, AttributesAreReplacedAndKeptInByteOrder)
{
    clXmlElement element("engine");
    element.SetAttribute("rate", "44100");
    element.SetAttribute("rate", "48000");
    element.SetAttribute("type", "wasapi");
    element.SetAttribute("channels", "2");
    element.SetAttribute("cd_drive", "D:");
    element.SetAttribute("Zeta", "capital");
    // Capitals come first, as Z is 0x5A and c is 0x63. The name cd_drive precedes channels because
    // d is less than h in the second place. The two calls for rate leave one entry.
    EXPECT_EQ(AttributeNames(element),
              (std::vector<std::string>{"Zeta", "cd_drive", "channels", "rate", "type"}));
    EXPECT_STREQ(element.GetAttribute("rate").c_str(), "48000");
    EXPECT_STREQ(element.GetAttributeDefault("rate", "0").c_str(), "48000");
    EXPECT_STREQ(element.GetAttributeDefault("missing", "fallback").c_str(), "fallback");

    // Starts as a non-null address that is not dereferenced, so the null seen after the failed
    // lookup must have been written by the call.
    const clString *pValue = reinterpret_cast<const clString *>(1);
    EXPECT_TRUE(element.GetAttribute(&pValue, "type"));
    // The lookup hands out the address of the stored value, not of a copy.
    EXPECT_EQ(pValue, &element.GetAttribute("type"));
    EXPECT_FALSE(element.GetAttribute(&pValue, "Type"));
    EXPECT_EQ(pValue, nullptr);
    // With a null out pointer the lookup is a plain test for presence. The name has to match as a
    // whole: channel does not find channels.
    EXPECT_TRUE(element.GetAttribute(nullptr, "channels"));
    EXPECT_FALSE(element.GetAttribute(nullptr, "channel"));

    // The form that returns a reference has nothing to return for a missing name, so it throws.
    EXPECT_EQ(MessageOf([&] { element.GetAttribute("bits"); }),
              "clXmlElement::GetAttribute(\"bits\"): not found");

    EXPECT_TRUE(element.RemoveAttribute("cd_drive"));
    EXPECT_FALSE(element.RemoveAttribute("cd_drive"));
    EXPECT_FALSE(element.RemoveAttribute("Type"));
    EXPECT_EQ(AttributeNames(element), (std::vector<std::string>{"Zeta", "channels", "rate", "type"}));
}

TEST(clXmlElement, ChildLookupsFindTheEarliestAttached)
{
    clXmlElement root("playlist");
    auto *pTitle = new clXmlElement("title");
    auto *pTrack1 = new clXmlElement("track");
    auto *pTrack2 = new clXmlElement("track");
    pTrack1->SetAttribute("file", "a.flac");
    pTrack2->SetAttribute("file", "b.flac");
    // Carries the same file value as the second track, so a search for b.flac has two candidates.
    auto *pTrack3 = new clXmlElement("track");
    pTrack3->SetAttribute("file", "b.flac");
    // From here on root owns the four elements, so the test does not delete them.
    root.AppendElement(pTitle);
    root.AppendElement(pTrack1);
    root.AppendElement(pTrack2);
    root.AppendElement(pTrack3);

    EXPECT_EQ(Children(root), (std::vector<const clXmlElement *>{pTitle, pTrack1, pTrack2, pTrack3}));
    EXPECT_EQ(&root.GetElement("track"), pTrack1);
    EXPECT_EQ(RangeOf(root, "track"), (std::vector<clXmlElement *>{pTrack1, pTrack2, pTrack3}));
    EXPECT_TRUE(RangeOf(root, "trac").empty());

    clXmlElement *pFound = pTitle;
    EXPECT_TRUE(root.GetElement(&pFound, "title"));
    EXPECT_EQ(pFound, pTitle);
    // Names are compared with their case, and a miss overwrites the out pointer with null.
    EXPECT_FALSE(root.GetElement(&pFound, "Title"));
    EXPECT_EQ(pFound, nullptr);
    EXPECT_TRUE(root.GetElement(nullptr, "track"));
    EXPECT_FALSE(root.GetElement(nullptr, "tracks"));
    EXPECT_EQ(MessageOf([&] { root.GetElement("log"); }), "clXmlElement::GetElement(\"log\"): not found");

    // The expected pointer also gives the expected return value: null stands for false. For b.flac
    // the search passes the first track, whose value is a.flac, and stops at the second without
    // reaching the third.
    struct
    {
        const char *cpElement, *cpAttribute, *cpValue;
        clXmlElement *pExpected;
    } finds[] = {
        {"track", "file", "b.flac", pTrack2},  // two match: the earlier one
        {"track", "file", "a.flac", pTrack1},
        {"track", "file", "a.flac ", nullptr},  // the whole value must match
        {"title", "file", "a.flac", nullptr},   // no child has the attribute
        {"album", "file", "a.flac", nullptr},   // no child of that name
    };
    for (const auto &find : finds)
    {
        // No row expects the title, so a pointer that the call left unwritten shows up as a
        // mismatch.
        pFound = pTitle;
        EXPECT_EQ(root.FindElement(&pFound, find.cpElement, find.cpAttribute, find.cpValue),
                  find.pExpected != nullptr)
            << find.cpElement << " " << find.cpValue;
        EXPECT_EQ(pFound, find.pExpected) << find.cpElement << " " << find.cpValue;
        EXPECT_EQ(root.FindElement(nullptr, find.cpElement, find.cpAttribute, find.cpValue),
                  find.pExpected != nullptr);
    }
}

TEST(clXmlElement, AddElementCreatesOnlyWhenMissing)
{
    clXmlElement root("settings");
    auto *pLog = new clXmlElement("log");
    root.AppendElement(pLog);
    // An existing child is returned as it is, so the list keeps its single entry.
    EXPECT_EQ(&root.AddElement("log"), pLog);
    EXPECT_EQ(root.listElements.size(), 1u);

    // A missing child is made empty and attached at the end, behind log.
    clXmlElement &engine = root.AddElement("engine");
    EXPECT_STREQ(engine.strName.c_str(), "engine");
    EXPECT_TRUE(engine.mapAttributes.empty());
    EXPECT_TRUE(engine.listElements.empty());
    EXPECT_EQ(Children(root), (std::vector<const clXmlElement *>{pLog, &engine}));
    EXPECT_EQ(&root.AddElement("engine"), &engine);
    EXPECT_EQ(root.listElements.size(), 2u);
}

TEST(clXmlElement, RemoveElementDetachesWithoutDestroying)
{
    // The flags outlive root, whose destructor sets the second.
    bool bFirstGone = false, bSecondGone = false;
    clXmlElement root("matrix");
    auto *pFirst = new clProbeElement("plugin", bFirstGone);
    auto *pSecond = new clProbeElement("plugin", bSecondGone);
    root.AppendElement(pFirst);
    root.AppendElement(pSecond);

    root.RemoveElement(pFirst);
    EXPECT_FALSE(bFirstGone);
    EXPECT_EQ(Children(root), (std::vector<const clXmlElement *>{pSecond}));
    EXPECT_EQ(RangeOf(root, "plugin"), (std::vector<clXmlElement *>{pSecond}));
    EXPECT_EQ(&root.GetElement("plugin"), pSecond);

    // Not a child (any more): nothing changes.
    root.RemoveElement(pFirst);
    clXmlElement stranger("plugin");
    // The stranger has the same name as the remaining child, so removal must go by address and not
    // by name.
    root.RemoveElement(&stranger);
    EXPECT_EQ(Children(root), (std::vector<const clXmlElement *>{pSecond}));
    EXPECT_EQ(root.mapElements.size(), 1u);

    // The caller owns the detached child and may attach it elsewhere.
    clXmlElement other("other");
    other.AppendElement(pFirst);
    EXPECT_EQ(&other.GetElement("plugin"), pFirst);
    EXPECT_FALSE(bFirstGone);
    // Destroys the first element through its new parent. The second still belongs to root and is
    // untouched.
    other.ClearNodes();
    EXPECT_TRUE(bFirstGone);
    EXPECT_FALSE(bSecondGone);
}

TEST(clXmlElement, RenamedChildStaysIndexedUnderItsOldName)
{
    clXmlElement root("root");
    auto *pChild = new clXmlElement("old");
    root.AppendElement(pChild);
    // strName is a public member, so writing it does not reach the parent's index, which keeps the
    // name used at attachment.
    pChild->strName = "new";
    EXPECT_EQ(&root.GetElement("old"), pChild);
    EXPECT_FALSE(root.GetElement(nullptr, "new"));
    // Removal has to find the index entry although the name no longer matches. An entry left
    // behind would point to an element that is deleted below.
    root.RemoveElement(pChild);
    EXPECT_TRUE(root.mapElements.empty());
    EXPECT_TRUE(root.listElements.empty());
    delete pChild;
}

TEST(clXmlElement, ClearAndClearNodesKeepWhatTheyShould)
{
    bool bGone = false;
    clXmlElement element("log");
    element.strText = "text";
    element.SetAttribute("enabled", "1");
    element.AppendElement(new clProbeElement("child", bGone));

    // Drops the children and leaves name, text and attributes alone.
    element.ClearNodes();
    EXPECT_TRUE(bGone);
    EXPECT_TRUE(element.listElements.empty());
    EXPECT_TRUE(element.mapElements.empty());
    EXPECT_STREQ(element.strName.c_str(), "log");
    EXPECT_STREQ(element.strText.c_str(), "text");
    EXPECT_STREQ(element.GetAttribute("enabled").c_str(), "1");

    bGone = false;
    element.AppendElement(new clProbeElement("child", bGone));
    // Goes further than ClearNodes: text and attributes go as well, and the name alone stays.
    element.Clear();
    EXPECT_TRUE(bGone);
    EXPECT_STREQ(element.strName.c_str(), "log");
    EXPECT_TRUE(element.strText.IsEmpty());
    EXPECT_TRUE(element.mapAttributes.empty());
    EXPECT_TRUE(element.listElements.empty());
}

TEST(clXmlElement, DestructorDestroysTheWholeSubtree)
{
    // Declared outside the block, so they can be read after root is gone. Destroying root destroys
    // the child, which in turn destroys the grandchild.
    bool bChild = false, bGrandchild = false;
    {
        clXmlElement root("root");
        auto *pChild = new clProbeElement("child", bChild);
        pChild->AppendElement(new clProbeElement("grandchild", bGrandchild));
        root.AppendElement(pChild);
    }
    EXPECT_TRUE(bChild);
    EXPECT_TRUE(bGrandchild);
}

TEST(clXmlElement, AssignMakesAnIndependentDeepCopy)
{
    // On the heap, so that the source can be destroyed while its copy is still being checked.
    auto *pSource = new clXmlElement("settings");
    pSource->SetAttribute("version", "4");
    clXmlElement &engine = pSource->AddElement("engine");
    engine.SetAttribute("type", "asio");
    engine.strText = "engine text";
    clXmlElement &matrix = engine.AddElement("matrix");
    // Attached with AppendElement, as a second AddElement of the same name would return the first
    // plugin. The copy must keep both.
    matrix.AppendElement(new clXmlElement("plugin"));
    matrix.AppendElement(new clXmlElement("plugin"));
    pSource->AddElement("log");

    clXmlElement copy(*pSource);
    // Texts are shared, not copied.
    EXPECT_EQ(copy.GetElement("engine").GetAttribute("type").c_str(), engine.GetAttribute("type").c_str());
    EXPECT_NE(&copy.GetElement("engine"), &engine);

    // The copy shares the text buffer with its source at this point, so a write must give the copy
    // a buffer of its own and leave asio in the source.
    copy.GetElement("engine").SetAttribute("type", "wasapi");
    EXPECT_STREQ(engine.GetAttribute("type").c_str(), "asio");
    // Deleted before the checks that follow, so a copy that still relied on the source would be
    // noticed.
    delete pSource;

    EXPECT_STREQ(copy.strName.c_str(), "settings");
    EXPECT_STREQ(copy.GetAttribute("version").c_str(), "4");
    ASSERT_EQ(copy.listElements.size(), 2u);
    EXPECT_STREQ(copy.listElements.front()->strName.c_str(), "engine");
    EXPECT_STREQ(copy.listElements.back()->strName.c_str(), "log");
    clXmlElement &engineCopy = copy.GetElement("engine");
    EXPECT_STREQ(engineCopy.strText.c_str(), "engine text");
    EXPECT_STREQ(engineCopy.GetAttribute("type").c_str(), "wasapi");
    EXPECT_EQ(RangeOf(engineCopy.GetElement("matrix"), "plugin").size(), 2u);

    // Assign replaces everything, the name included.
    clXmlElement target("target");
    target.SetAttribute("stale", "1");
    target.AddElement("stale");
    // The source is an element inside another tree. It is copied with its matrix subtree, and the
    // old attribute and child of the target disappear.
    target.Assign(engineCopy);
    EXPECT_STREQ(target.strName.c_str(), "engine");
    EXPECT_FALSE(target.GetAttribute(nullptr, "stale"));
    EXPECT_FALSE(target.GetElement(nullptr, "stale"));
    EXPECT_TRUE(target.GetElement(nullptr, "matrix"));
}

TEST(clXmlElement, AssignFromItselfOrFromItsOwnChild)
{
    clXmlElement element("a");
    element.SetAttribute("x", "1");
    clXmlElement &child = element.AddElement("b");
    child.SetAttribute("y", "2");
    child.AddElement("c");

    // Must change nothing. The child keeps its address, so the content is not even rebuilt.
    element.Assign(element);
    EXPECT_STREQ(element.strName.c_str(), "a");
    EXPECT_STREQ(element.GetAttribute("x").c_str(), "1");
    ASSERT_EQ(element.listElements.size(), 1u);
    EXPECT_EQ(element.listElements.front(), &child);

    // The source lies inside what Assign replaces.
    element.Assign(child);
    EXPECT_STREQ(element.strName.c_str(), "b");
    EXPECT_STREQ(element.GetAttribute("y").c_str(), "2");
    EXPECT_FALSE(element.GetAttribute(nullptr, "x"));
    ASSERT_EQ(element.listElements.size(), 1u);
    EXPECT_STREQ(element.listElements.front()->strName.c_str(), "c");
}
