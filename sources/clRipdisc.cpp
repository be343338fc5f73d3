/*
 * Reads audio sectors from a disc drive, guided by the raw table of contents that Open stores in
 * ucToc. FindTrack turns a track number into a descriptor index, and Address, Control and
 * TrackSpan decode the descriptor at that index. SetTrack and Seek use them to set iStart, iEnd
 * and iCurrent, which are sector addresses with iEnd exclusive, and Read moves iCurrent towards
 * iEnd. Open has to come first, then SetTrack, before Read delivers anything.
 */
#include "sources/clRipdisc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/File.h"
#include "ripdisc/Ripdisc.h"

namespace
{
constexpr uint8_t ControlPreEmphasis = 0x01;
constexpr uint8_t ControlData = 0x04;
constexpr uint32_t SamplesPerSector = clRipdisc::SectorBytes / 2;
}  // namespace

clRipdisc::clRipdisc() = default;

clRipdisc::~clRipdisc()
{
    Close();
}

bool clRipdisc::Open(const char *cpPath, bool bDirectArg)
{
    bDirect = bDirectArg;
    Close();
    if (cpPath == nullptr || *cpPath == '\0')
        return false;
    // Cleared before the drive is opened, so IsEmpty answers true when that fails.
    ucToc.fill(0);
    if (platform::OpenFile(cpPath, platform::FileAccess::Read, platform::FileDisposition::OpenExisting,
                           false, platform::FileHint::None, iDrive) != 0)
    {
        // Marks that there is no handle, so Close does not pass on whatever the failed call left
        // in iDrive.
        iDrive = -1;
        return false;
    }
    if (cd_read_toc(iDrive, ucToc.data()) != 0)
        return false;
    const uint32_t uFirst = ucToc[2];
    const uint32_t uLast = ucToc[3];
    // The limit of 99 keeps descriptor reads inside ucToc: with tracks 1 to 99 the lead-out has
    // index 99 and ends at byte 4 + 8 * 99 + 7 = 803, the last of 804.
    if (uFirst == 0 || uLast == 0 || uFirst > 99 || uLast > 99 || uLast < uFirst)
        return false;
    vecNames.clear();
    // Starts at 1 even when the disc's first track is higher, because GetTrackName looks up
    // uNumber - 1. A disc with tracks 5 to 12 gets 12 names, and track 5 uses index 4.
    for (uint32_t uNumber = 1; uNumber <= uLast; uNumber++)
        vecNames.emplace_back(clString("Track ") + clString(uNumber));
    return true;
}

void clRipdisc::Close()
{
    if (iDrive >= 0)
        platform::CloseFile(iDrive);
    iDrive = -1;
}

int32_t clRipdisc::FindTrack(uint32_t uNumber) const
{
    const uint32_t uFirst = ucToc[2];
    const uint32_t uLast = ucToc[3];
    if (uNumber == 0 || uNumber < uFirst || uNumber > uLast || uLast > 99)
        return -1;
    // Descriptors run in disc order from the first track; the lead-out
    // follows the last, so every index here leaves room for an end.
    const int32_t iIndex = int32_t(uNumber - uFirst);
    // The number stored in the descriptor has to agree as well. With first track 5, track 7 has
    // index 2 and its number is at byte 4 + 16 + 2 = 22.
    return ucToc[4 + 8 * iIndex + 2] == uNumber ? iIndex : -1;
}

int32_t clRipdisc::Address(int32_t iIndex) const
{
    const unsigned char *ucpDesc = ucToc.data() + 4 + 8 * iIndex;
    // Minutes, seconds and frames become sectors, less the 150 of the two-second lead-in offset:
    // 0:02:00 is sector 0 and 1:00:00 is 4500 - 150 = 4350.
    return int32_t(ucpDesc[5]) * 4500 + int32_t(ucpDesc[6]) * 75 + int32_t(ucpDesc[7]) - 150;
}

uint8_t clRipdisc::Control(int32_t iIndex) const
{
    return ucToc[4 + 8 * iIndex + 1] & 0x0f;
}

void clRipdisc::TrackSpan(int32_t iIndex, int32_t &iFirst, int32_t &iLast) const
{
    iFirst = Address(iIndex);
    iLast = Address(iIndex + 1);
    // An audio track followed by a data track of a later session ends where
    // the first session's lead-out begins.
    const int32_t iNext = iIndex + 1;
    // False when the next descriptor is the lead-out, whose control bits do not describe a track.
    const bool bNextIsTrack = iNext <= int32_t(ucToc[3]) - int32_t(ucToc[2]);
    // An audio track from 200000 with a data track at 250000 ends at 238600. A track no longer
    // than the gap keeps its full span, as the cut would leave nothing.
    if (bNextIsTrack && (Control(iIndex) & ControlData) == 0 && (Control(iNext) & ControlData) != 0 &&
        iLast - int32_t(SessionGap) > iFirst)
        iLast -= int32_t(SessionGap);
    // Keeps the span from turning negative, which std::clamp in Seek needs, as its lower bound
    // must not exceed the upper.
    iLast = std::max(iLast, iFirst);
}

uint64_t clRipdisc::Read(void *vpBuffer, uint64_t uBlocks)
{
    clSafeMutex Guard(&Mutex);
    // With 4 sectors left and 10 asked for, uCount is 4 and the result 4704 samples. At the end it
    // is 0 and the drive is not touched.
    const uint32_t uCount = iCurrent < iEnd ? uint32_t(std::min<uint64_t>(uint64_t(iEnd - iCurrent), uBlocks)) : 0;
    if (uCount > 0 && cd_read_raw(iDrive, uint32_t(iCurrent), vpBuffer, uCount) != int32_t(uCount))
        throw clXRipdisc("clRipdisc::ReadRaw(): cd_read_raw()");
    iCurrent += int32_t(uCount);
    return uint64_t(uCount) * SamplesPerSector;
}

uint32_t clRipdisc::GetFirstTrack()
{
    return ucToc[2];
}

uint32_t clRipdisc::GetLastTrack()
{
    return ucToc[3];
}

bool clRipdisc::SetTrack(uint32_t uNumber)
{
    clSafeMutex Guard(&Mutex);
    const int32_t iIndex = FindTrack(uNumber);
    if (iIndex < 0)
        throw clXRipdisc("clRipdisc::SetTrack(): invalid track");
    if ((Control(iIndex) & ControlData) != 0)
        throw clXRipdisc("clRipdisc::SetTrack(): data track!");
    // State changes only after the checks above, so a refused number leaves the current track
    // playing.
    uTrack = uNumber;
    TrackSpan(iIndex, iStart, iEnd);
    iCurrent = iStart;
    return true;
}

const char *clRipdisc::GetTrackName(uint32_t uNumber)
{
    if (FindTrack(uNumber) < 0 || uNumber > vecNames.size())
        return nullptr;
    return vecNames[uNumber - 1].c_str();
}

double clRipdisc::GetTrackLength(uint32_t uNumber)
{
    const int32_t iIndex = FindTrack(uNumber);
    if (iIndex < 0)
        return 0.0;
    // Local bounds, so asking for a length does not disturb the track being played.
    int32_t iFirst, iLast;
    TrackSpan(iIndex, iFirst, iLast);
    return double(iLast - iFirst) / SectorsPerSecond;
}

double clRipdisc::GetPosition()
{
    return double(iCurrent - iStart) / SectorsPerSecond;
}

double clRipdisc::GetRemaining()
{
    return double(iEnd - iCurrent) / SectorsPerSecond;
}

double clRipdisc::GetTotalRemaining()
{
    if (IsEmpty())
        return 0.0;
    // The index last - first + 1 is the lead-out's, just behind the last track.
    return double(Address(int32_t(ucToc[3]) - int32_t(ucToc[2]) + 1) - iCurrent) / SectorsPerSecond;
}

bool clRipdisc::HasPreEmphasis(uint32_t uNumber)
{
    const int32_t iIndex = FindTrack(uNumber);
    return iIndex >= 0 && (Control(iIndex) & ControlPreEmphasis) != 0;
}

void clRipdisc::Seek(SeekFrom From, int32_t iSeconds)
{
    clSafeMutex Guard(&Mutex);
    const int32_t iIndex = FindTrack(uTrack);
    if (iIndex < 0)
        return;
    // Worked out again because uTrack outlives Close and Open, and the table may have changed
    // since SetTrack.
    TrackSpan(iIndex, iStart, iEnd);
    const int64_t iSectors = std::llabs(int64_t(iSeconds)) * SectorsPerSecond;
    int64_t iTarget = From == SeekFrom::Start ? int64_t(iStart) + iSectors : int64_t(iCurrent);
    if (From == SeekFrom::Back)
        iTarget -= iSectors;
    else if (From == SeekFrom::Ahead)
        iTarget += iSectors;
    // Ten seconds are 750 sectors: going back from 1000 in a track that starts at 500 gives 250,
    // raised to 500. A target held at iEnd makes the next Read return 0.
    iCurrent = int32_t(std::clamp<int64_t>(iTarget, iStart, iEnd));
}

void clRipdisc::SeekBackward(int32_t iSeconds)
{
    Seek(SeekFrom::Back, iSeconds);
}

void clRipdisc::SeekForward(int32_t iSeconds)
{
    Seek(SeekFrom::Ahead, iSeconds);
}

void clRipdisc::SeekTo(int32_t iSeconds)
{
    Seek(SeekFrom::Start, iSeconds);
}

bool clRipdisc::IsEmpty()
{
    return ucToc[2] == 0 && ucToc[3] == 0;
}
