// Saving the playlist as an M3U file.
#include "playlist/clPlaylist.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "platform/StreamSync.h"

namespace
{

// A new file beside strPath under a name no file has yet; null when none
// could be made.
FILE *CreateSaveTemp(const std::string &strPath, std::string &strTemp)
{
    // The process id separates programs and the counter separates saves within one, threads
    // included.
    static std::atomic<uint32_t> uCounter{0};
    for (int iTry = 0; iTry < 16; iTry++)
    {
        strTemp = strPath + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(uCounter++);
        // Mode "x" makes fopen fail on an existing file, so no other file is overwritten.
        FILE *fp = std::fopen(strTemp.c_str(), "wx");
        // Only a name already in use is worth another try; other errors end the search at once.
        if (fp != nullptr || errno != EEXIST)
            return fp;
    }
    return nullptr;
}

// The "#EXTINF" seconds: the length rounded, 0 below zero.
unsigned ExtinfSeconds(double dLength)
{
    // Written as a negation so that NaN gives 0 too.
    if (!(dLength > 0.0))
        return 0;
    const double dRounded = dLength + 0.5;
    // 215.5 becomes 216. The limit comes first because converting a double too large for unsigned
    // is undefined.
    return dRounded >= 4294967295.0 ? 4294967295u : unsigned(dRounded);
}

// The location line of a URI: without a leading "file://" or "file:".
const char *LocationOf(const clString &strURI)
{
    if (strURI.BeginsWith("file://"))
        return strURI.c_str() + 7;
    if (strURI.BeginsWith("file:"))
        return strURI.c_str() + 5;
    return strURI.c_str();
}

}  // namespace

// Writes a temporary file and renames it over cpPath, so a failed write leaves the old file as it
// was.
bool clPlaylist::SaveM3U(const char *cpPath)
{
    if (cpPath == nullptr || *cpPath == 0)
        return false;
    const std::string strPath(cpPath);
    std::string strTemp;
    FILE *fp = CreateSaveTemp(strPath, strTemp);
    if (fp == nullptr)
        return false;
    bool bWritten = true;
    unsigned uLocations = 0;
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        bWritten = std::fputs("#EXTM3U\n", fp) >= 0;
        for (const clPlaylistEntry &Entry : dequeEntries)
        {
            if (!bWritten)
                break;
            if (Entry.bSecure)
                continue;
            const clTrackInfo &Info = Entry.TrackInfo;
            if (Info.spArtist && Info.spArtist[0] != 0 && Info.spTitle && Info.spTitle[0] != 0)
                bWritten = std::fprintf(fp, "#EXTINF:%u,%s - %s\n", ExtinfSeconds(Entry.dLength), Info.spArtist.get(),
                                        Info.spTitle.get()) >= 0;
            bWritten = bWritten && std::fprintf(fp, "%s\n", LocationOf(Entry.strURI)) >= 0;
            uLocations++;
        }
        bWritten = bWritten && platform::SyncStream(fp) == 0;
    }
    // fclose stands first so that the file is closed even after a failed write.
    bWritten = std::fclose(fp) == 0 && bWritten;
    if (!bWritten || std::rename(strTemp.c_str(), strPath.c_str()) != 0)
    {
        std::remove(strTemp.c_str());
        return false;
    }
    // A list with nothing but secure entries still replaces the file with a bare header, yet
    // returns false.
    return uLocations > 0;
}
