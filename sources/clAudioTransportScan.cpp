// Building the track table: folder scans, the folder picture, album order.
#include "sources/clAudioTransport.h"

#include <cstdio>
#include <map>

#include "system/clDirEntry.h"
#include "system/clFileIO.h"
#include "system/clLogFile.h"

namespace
{

// The picture type code of a cover candidate's name, 0 when it is none.
// Hidden files ("._cover.jpg" beside a Mac's copy) never count.
int32_t CoverType(const clString &strName)
{
    if (strName.IsEmpty() || strName.c_str()[0] == '.')
        return clTrackInfo::PICTURE_NONE;
    // The word may stand anywhere in the name, so "discover.png" qualifies. A name such as
    // "cover.txt" passes this test but matches no extension and ends as PICTURE_NONE.
    if (strName.CasePosPtr("cover") == nullptr && strName.CasePosPtr("folder") == nullptr)
        return clTrackInfo::PICTURE_NONE;
    if (strName.CaseEndsWith(".jpg") || strName.CaseEndsWith(".jpeg"))
        return clTrackInfo::PICTURE_JPEG;
    if (strName.CaseEndsWith(".png"))
        return clTrackInfo::PICTURE_PNG;
    if (strName.CaseEndsWith(".gif"))
        return clTrackInfo::PICTURE_GIF;
    return clTrackInfo::PICTURE_NONE;
}

}  // namespace

void clAudioTransport::ResetTracks()
{
    uiPosition = 0;
    uCurrent = 0;
    strPath.Clear();
    vecTracks.clear();
    iCoverType = clTrackInfo::PICTURE_NONE;
    cpCover.reset();
    uCoverSize = 0;
}

void clAudioTransport::ClearTrackInfo()
{
    const clTrackInfo Empty;
    // SetInfo keeps each replaced record alive in its row, so pointers already handed out into it
    // stay valid.
    for (clTrack &Row : vecTracks)
        Row.SetInfo(Empty);
}

void clAudioTransport::ReadTrackInfo(const char *cpClass, const std::function<clTrackInfo(const clString &)> &fnRead)
{
    size_t i = 0;
    // The index advances only after a successful read. If B fails among A, B and C, B is removed
    // and A and C are read from the start, so fnRead can run more than once per file. Each failure
    // removes a row, which bounds the number of passes.
    while (i < vecTracks.size())
    {
        const clString strFile = strPath + vecTracks[i].strFile;
        try
        {
            vecTracks[i].SetInfo(fnRead(strFile));
            i++;
        }
        catch (const clException &e)
        {
            Log.Add('#', (clString(cpClass) + "::Open(" + strFile + "): " + e.what()).c_str());
            vecTracks.erase(vecTracks.begin() + std::ptrdiff_t(i));
            ClearTrackInfo();
            i = 0;
        }
    }
}

void clAudioTransport::ScanTracks(const char *cpPath)
{
    ResetTracks();
    const clString strSource(cpPath);
    if (strSource.IsEmpty())
        return;
    // The base path stays empty here, so strPath + strFile still yields the full path later.
    if (clDirEntry::IsFile(strSource) && IsSupportedFile(clString(), strSource))
    {
        vecTracks.emplace_back(strSource, nullptr);
        return;
    }

    clDirEntry Listing;
    // ReadDir may throw. The base path is set only afterwards, so such a failure leaves the
    // transport in its reset state.
    Listing.ReadDir(strSource);
    strPath = strSource + "/";
    for (const auto &[strName, pEntry] : Listing.mapFiles)
    {
        if (IsSupportedFile(strPath, strName))
        {
            vecTracks.emplace_back(strName, nullptr);
            continue;
        }
        const int32_t iType = CoverType(strName);
        // A type already set means an earlier name supplied the picture, so the first candidate in
        // listing order wins.
        if (iType == clTrackInfo::PICTURE_NONE || iCoverType != clTrackInfo::PICTURE_NONE)
            continue;
        clFileIO Picture((strPath + strName).c_str(), clFileIO::ACCESS_READ, clFileIO::FLAG_SEQUENTIAL);
        const uint32_t uSize = static_cast<uint32_t>(Picture.Size());
        std::unique_ptr<unsigned char[]> ucpBytes(new unsigned char[uSize]);
        // A file cut short since it was listed keeps what was read.
        const uint32_t uRead = static_cast<uint32_t>(Picture.Read(ucpBytes.get(), uSize));
        // The members change only after the read has returned; an exception before this point
        // leaves no partly filled picture.
        cpCover = std::move(ucpBytes);
        uCoverSize = uRead;
        iCoverType = iType;
    }
}

void clAudioTransport::IndexTracks()
{
    std::map<clString, clTrack> mapOrder;
    for (const clTrack &Row : vecTracks)
    {
        char cKey[9];
        // Eight zero-padded hex digits make text order match numeric order: track 2 gives
        // "00000002" and sorts before track 10, "0000000a". The ninth byte is the terminator.
        std::snprintf(cKey, sizeof(cKey), "%08x", static_cast<unsigned>(Row.GetInfo()->uTrack));
        // emplace does nothing when the key exists, which is how the first of two equal rows is
        // kept.
        mapOrder.emplace(clString(cKey) + Row.strFile, Row);
    }
    vecTracks.clear();
    for (const auto &[strKey, Row] : mapOrder)
        vecTracks.push_back(Row);
}
