// Loading M3U, M3U8 and PLS lists from files, addresses, streams and memory.
#include "playlist/clPlaylist.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "net/http/clStreamReaderHTTP.h"
#include "system/clFileIO.h"
#include "system/clIniFile.h"
#include "system/clLogFile.h"

namespace
{

// 4194304 bytes: the cap on a fetched list, and also the buffer taken when the size of a fetched
// list is reported as 0.
constexpr uint64_t kMaxListText = uint64_t(4) << 20;
constexpr const char *cpShortRead = "clStreamReader::Read() < Data.Size()";

bool IsM3UName(const clString &strName)
{
    return strName.CaseEndsWith(".m3u") || strName.CaseEndsWith(".m3u8");
}

bool IsPLSName(const clString &strName)
{
    return strName.CaseEndsWith(".pls");
}

bool IsHTTP(const clString &strPath)
{
    return strPath.CaseBeginsWith("http:") || strPath.CaseBeginsWith("https:");
}

// The text by which a list being loaded is recognised: an address as it is,
// a local path made absolute with its links and dot segments resolved.
clString ListKey(const clString &strLocation)
{
    if (IsHTTP(strLocation))
        return strLocation;
    std::string strPath = strLocation.c_str();
    for (const std::string strPrefix : {"file://", "file:"})
        if (strPath.starts_with(strPrefix))
        {
            strPath.erase(0, strPrefix.size());
            break;
        }
    std::error_code ec;
    const std::filesystem::path pathKey = std::filesystem::weakly_canonical(strPath, ec);
    // When the path can't be resolved, the unresolved text serves as the key, so loading goes on
    // instead of failing here.
    return clString(ec ? strPath : pathKey.string());
}

void LogCaught(const std::string &strPrefix, const std::exception &X)
{
    Log.Add('#', (strPrefix + X.what()).c_str());
}

}  // namespace

// Registers a list as being loaded for as long as this object lives. A list that is already in
// vecLoading, such as one that names itself, leaves bFirst unset, and the caller must then not
// load it again.
clPlaylist::clListLoad::clListLoad(clPlaylist &ListArg, const clString &strLocation) : List(ListArg)
{
    const clString strKey = ListKey(strLocation);
    for (const clString &strLoading : List.vecLoading)
        if (strLoading.Equals(strKey))
            return;
    // Tested after the search, so a repeated list is passed over quietly even at the limit. A
    // throw here leaves vecLoading as it was: the destructor of an object whose constructor threw
    // doesn't run.
    if (List.vecLoading.size() >= kMaxListNesting)
        throw clXTransport("nesting too deep");
    List.vecLoading.push_back(strKey);
    bFirst = true;
}

clPlaylist::clListLoad::~clListLoad()
{
    // Only the object that pushed a key removes one. Loads nest strictly, so the last key is its
    // own.
    if (bFirst)
        List.vecLoading.pop_back();
}

clPlaylist::clListDepth::clListDepth(clPlaylist &ListArg) : List(ListArg)
{
    List.uListDepth++;
}

clPlaylist::clListDepth::~clListDepth()
{
    // The count of nested entries and the stop flag belong to one whole load, outermost list
    // included. They are cleared when the outermost list ends, also by an exception, so the next
    // load starts afresh.
    if (--List.uListDepth == 0)
    {
        List.uNestedEntries = 0;
        List.bLoadStopped = false;
    }
}

// Fills Block with the whole text and sizes it to the bytes received. A stream that ends before
// its reported size throws, so a truncated list is not parsed.
void clPlaylist::ReadListText(clStreamReader &Stream, clAlloc &Block, bool bUpTo4MiB)
{
    const uint64_t uSize = Stream.GetSize();
    // Only a fetched list is capped; a local one is read whole, as Open does.
    if (uSize > kMaxListText && Stream.IsRemote())
        throw clException(cpShortRead);
    // A size of 0 means "unknown" when bUpTo4MiB is set, and an empty list otherwise. With an
    // unknown size and 1000 bytes delivered, the block starts at 4194304 bytes, the loop ends on a
    // read of 0 and Resize cuts the block to 1000.
    const uint64_t uWant = uSize == 0 && bUpTo4MiB ? kMaxListText : uSize;
    Block.SetSize(int64_t(uWant));
    // A network stream may deliver its bytes over several reads; a read of
    // 0 is the end.
    uint64_t uGot = 0;
    while (uGot < uWant)
    {
        const uint64_t uRead = Stream.Read(static_cast<uint8_t *>(Block.GetPtr()) + uGot, uWant - uGot);
        if (uRead == 0)
            break;
        uGot += uRead;
    }
    if (uGot < uSize)
        throw clException(cpShortRead);
    Block.Resize(int64_t(uGot));
}

// Closes the current list before looking at the path, so the old entries are given up even when
// the new path is refused. An empty path counts as success with nothing loaded; a name with
// another ending returns false.
bool clPlaylist::Open(const char *cpPath, bool bOpenDirect)
{
    bDirect = bOpenDirect;
    Close();
    const clString strPath(cpPath);
    if (strPath.IsEmpty())
        return true;
    if (IsM3UName(strPath))
        return LoadM3U(strPath);
    if (IsPLSName(strPath))
        return LoadPLS(strPath);
    return false;
}

bool clPlaylist::OpenURI(clStreamReader *pStream, bool)
{
    // Takes ownership at once, so the stream is deleted on every way out. A null stream still
    // closes the current list.
    std::unique_ptr<clStreamReader> upStream(pStream);
    Close();
    if (!upStream)
        return false;
    bool bLoaded = false;
    try
    {
        const clString strName = upStream->URI;
        const clString strType(upStream->GetContentType());
        // The name outranks the content type: "a.pls" sent as "application/x-mpegurl" is read as
        // PLS. The type decides only when the name has neither ending.
        const bool bM3U = IsM3UName(strName) || (!IsPLSName(strName) && strType.Equals("application/x-mpegurl"));
        const bool bPLS = !bM3U && (IsPLSName(strName) || strType.Equals("audio/x-scpls"));
        if (bM3U || bPLS)
        {
            clListLoad Loading(*this, strName);
            if (Loading.IsFirst())
            {
                clAlloc Block;
                ReadListText(*upStream, Block, false);
                bLoaded = bM3U ? LoadM3U(Block, false, nullptr) : LoadPLS(Block, false, nullptr);
            }
        }
    }
    catch (const std::exception &X)
    {
        LogCaught("clPlaylist::OpenURI(): ", X);
    }
    // Stopping has its own try block, so it is also done after a failed load, and an exception
    // from it doesn't change the result of a load that succeeded.
    try
    {
        upStream->Stop();
    }
    catch (const std::exception &X)
    {
        LogCaught("clPlaylist::OpenURI(): ", X);
    }
    return bLoaded;
}

bool clPlaylist::LoadData(const clString &strName, const clAlloc &Data)
{
    // The loaders take a block they may change, while Data is const, so they are given a separate
    // object.
    clAlloc Block(Data);
    if (strName.IsEmpty())
        return false;
    if (IsM3UName(strName))
        return LoadM3U(Block, false, nullptr);
    if (IsPLSName(strName))
        return LoadPLS(Block, false, nullptr);
    return false;
}

bool clPlaylist::LoadM3U(const clString &strPath)
{
    return LoadList(strPath, false);
}

bool clPlaylist::LoadPLS(const clString &strPath)
{
    return LoadList(strPath, true);
}

// Common path of both formats for a file or an address. Everything, the nesting check included,
// runs inside the try block, so a failure is logged and returned as false and doesn't reach the
// list that named this one.
bool clPlaylist::LoadList(const clString &strPath, bool bPLS)
{
    try
    {
        clListLoad Loading(*this, strPath);
        if (!Loading.IsFirst())
            return false;
        // Cleared only once the list is known to be new; a repeated list returns above and leaves
        // the outer list's directory alone.
        strBaseDir.Clear();
        clAlloc Block;
        if (IsHTTP(strPath))
        {
            const bool bSecure = strPath.CaseBeginsWith("https:");
            clXmlElement Metadata("metadata");
            clStreamReaderHTTP Stream(strPath.c_str(), true, false);
            ReadListText(Stream, Block, true);
            // The stream's own headers become default metadata for the entries. The bit rate is
            // scaled by 1000: "128" is stored as "128000".
            if (Stream.HasHeader("icy-br"))
                Metadata.SetAttribute("bitrate", clString(Stream.GetHeader("icy-br").ToUInt() * 1000u).c_str());
            for (const auto &[cpHeader, cpAttribute] :
                 {std::pair{"icy-genre", "genre"}, std::pair{"icy-name", "song"}, std::pair{"icy-url", "performer"}})
                if (Stream.HasHeader(cpHeader))
                    Metadata.SetAttribute(cpAttribute, Stream.GetHeader(cpHeader).c_str());
            return bPLS ? LoadPLS(Block, bSecure, &Metadata) : LoadM3U(Block, bSecure, &Metadata);
        }
        const int32_t iSlash = strPath.RFind('/');
        // The slash is kept so that a relative entry can simply be appended: "/music/lists/a.m3u"
        // has its last slash at 12 and gives "/music/lists/". A path without a slash leaves the
        // directory empty.
        if (iSlash >= 0)
            strBaseDir = strPath.SubString(0, uint32_t(iSlash) + 1);
        {
            clFileIO File(strPath.c_str(), clFileIO::ACCESS_READ, clFileIO::FLAG_SEQUENTIAL);
            const int64_t iSize = File.Size();
            Block.SetSize(iSize);
            if (iSize > 0 && File.Read(Block.GetPtr(), uint64_t(iSize)) != uint64_t(iSize))
                throw clException(cpShortRead);
        }
        return bPLS ? LoadPLS(Block, false, nullptr) : LoadM3U(Block, false, nullptr);
    }
    catch (const std::exception &X)
    {
        LogCaught(std::string(bPLS ? "clPlaylist::LoadPLS(\"" : "clPlaylist::LoadM3U(\"") + strPath.c_str() + "\"): ", X);
        return false;
    }
}

// Adds one location of a list and returns 1 or 0 for the callers' sums; a location that is itself
// a list counts as 1 at most. The metadata and the secure flag go to addresses only, not to files.
int clPlaylist::AddLocation(const clString &strLocation, bool bSecure, const clXmlElement *pMetadata)
{
    // Once set, the flag ends the outer lists too, since they all add through here, and the
    // message below is logged once per load.
    if (bLoadStopped)
        return 0;
    if (uListDepth > 1 && uNestedEntries >= kMaxNestedEntries)
    {
        bLoadStopped = true;
        Log.Add('?', ("clPlaylist: lists inside a list added " + std::to_string(kMaxNestedEntries) +
                      " entries; the rest is not loaded")
                         .c_str());
        return 0;
    }
    clString strFile;
    // The location as written is tried first, then the same text beside the list. What exists in
    // neither place is treated as an address.
    if (clFileIO::Exists(strLocation.c_str()))
        strFile = strLocation;
    else if (!strBaseDir.IsEmpty() && clFileIO::Exists((strBaseDir + strLocation).c_str()))
        strFile = strBaseDir + strLocation;
    else
        return AddURI(strLocation.c_str(), false, bSecure, pMetadata, false, false) ? 1 : 0;
    // Loading a file that is itself a list replaces strBaseDir, so it is put back for the
    // remaining entries of this list.
    const clString strOuterBase = strBaseDir;
    const bool bAdded = AddFile(strFile.c_str());
    strBaseDir = strOuterBase;
    return bAdded ? 1 : 0;
}

// Lines beginning with "#" are skipped, "#EXTINF" included, so titles and lengths in the text are
// not used. One added location is enough for success.
bool clPlaylist::LoadM3U(clAlloc &Block, bool bSecure, const clXmlElement *pMetadata)
{
    const clListDepth Depth(*this);
    try
    {
        int iCount = 0;
        for (const clString &strLine : clString::SplitLines(Block))
            if (!strLine.BeginsWith("#"))
                iCount += AddLocation(strLine, bSecure, pMetadata);
        return iCount > 0;
    }
    catch (const std::exception &X)
    {
        LogCaught("clPlaylist::LoadM3U(): ", X);
        return false;
    }
}

bool clPlaylist::LoadPLS(clAlloc &Block, bool bSecure, const clXmlElement *pMetadata)
{
    const clListDepth Depth(*this);
    try
    {
        clIniFile Ini;
        Ini.Parse(Block, true);
        const auto itSection = Ini.mapSections.find(clString("playlist"));
        const clIniSection Section = itSection != Ini.mapSections.end() ? itSection->second : clIniSection();
        const auto itCount = Section.mapValues.find(clString("numberofentries"));
        const uint32_t uCount = (itCount != Section.mapValues.end() ? itCount->second : clString()).ToUInt();

        // The items present, in number order: a count far beyond them costs
        // nothing.
        std::vector<uint32_t> vecItems;
        for (const auto &[strKey, strValue] : Section.mapValues)
        {
            if (!strKey.BeginsWith("file") || strKey.GetLength() == 4 || strValue.IsEmpty())
                continue;
            const clString strNumber = strKey.SubString(4);
            // Leading zeros are refused, so "file01" is no item and each accepted number rebuilds
            // its exact key further down. At most ten digits keep std::stoull in range.
            if (strNumber.c_str()[0] < '1' || strNumber.c_str()[0] > '9' ||
                !std::all_of(strNumber.c_str(), strNumber.c_str() + strNumber.GetLength(),
                             [](char c) { return c >= '0' && c <= '9'; }) ||
                strNumber.GetLength() > 10)
                continue;
            const uint64_t uItem = std::stoull(strNumber.c_str());
            // The bound also makes the narrowing lossless, as uCount has 32 bits. With a count of
            // 2, "file10" is dropped.
            if (uItem <= uCount)
                vecItems.push_back(uint32_t(uItem));
        }
        // Compared as text, "file10" comes before "file2"; sorting the numbers restores the list's
        // order.
        std::sort(vecItems.begin(), vecItems.end());

        int iAdded = 0;
        for (const uint32_t uItem : vecItems)
        {
            const clString strNumber(uItem);
            const auto Value = [&](const char *cpKey) {
                const auto it = Section.mapValues.find(clString(cpKey) + strNumber);
                return it != Section.mapValues.end() ? it->second : clString();
            };
            // Built anew for each item, so one item's title or length doesn't pass to the next.
            // The list's values go in first and the item's own "song" after them.
            clXmlElement ItemMetadata("metadata");
            if (pMetadata != nullptr)
                for (const auto &[strName, strValue] : pMetadata->mapAttributes)
                    ItemMetadata.SetAttribute(strName.c_str(), strValue.c_str());
            const clString strTitle = Value("title");
            const clString strLength = Value("length");
            if (!strTitle.IsEmpty())
                ItemMetadata.SetAttribute("song", strTitle.c_str());
            if (!strLength.IsEmpty())
                ItemMetadata.SetAttribute("length", strLength.c_str());
            iAdded += AddLocation(Value("file"), bSecure, &ItemMetadata);
        }
        return iAdded > 0;
    }
    catch (const std::exception &X)
    {
        LogCaught("clPlaylist::LoadPLS(): ", X);
        return false;
    }
}
