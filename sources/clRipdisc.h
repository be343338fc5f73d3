// clRipdisc: the transport of an audio compact disc. Open takes the drive's
// device path and reads the table of contents through the Ripdisc library;
// a block is one 2352-byte sector (1/75 s of 16-bit stereo at 44100 Hz),
// delivered as it comes off the disc (little-endian, left and right
// interleaved). Tracks are found by their numbers in the table, so discs
// whose first track is above 1 play; on a disc with a data session after
// the audio (an enhanced CD) the last audio track ends where the first
// session's lead-out begins.
//
// Read, SetTrack and the seeks take the transport mutex; Open, Close and the
// questions do not. Errors throw clXRipdisc "clRipdisc::Method(): detail".
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sources/clAudioTransport.h"

class clRipdisc : public clAudioTransport
{
public:
    // Sectors per second and bytes per sector.
    static constexpr uint32_t SectorsPerSecond = 75;
    static constexpr uint32_t SectorBytes = 2352;
    // Sectors between the end of a disc's first session and the first track
    // of the next: lead-out, lead-in and the pregap.
    static constexpr uint32_t SessionGap = 11400;

    clRipdisc();
    // Closes the drive.
    ~clRipdisc() override;

    // Opens the drive at cpPath and reads its table of contents; false when
    // the path is empty (the earlier table stays), the drive does not open,
    // the table cannot be read, or its track numbers are 0, above 99 or out
    // of order. Selects no track.
    bool Open(const char *cpPath, bool bDirect) override;
    // Closes the drive; the table, names and current track stay.
    void Close() override;

    uint32_t GetTrackNumber(uint32_t uTrack) override { return uTrack; }
    uint64_t GetBlockSize() override { return SectorBytes; }
    uint64_t GetSampleSize() override { return 2; }
    uint32_t GetSampleBits() override { return 16; }
    uint32_t GetSampleRate() override { return 44100; }
    uint32_t GetNativeRate() override { return 44100; }
    uint32_t GetChannels() override { return 2; }
    // Up to uBlocks sectors of the current track from the current sector;
    // returns 1176 samples per sector, 0 at the track's end. Throws
    // "clRipdisc::ReadRaw(): cd_read_raw()" on a short or failed read
    // (position unchanged).
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;

    uint32_t GetFirstTrack() override;
    uint32_t GetLastTrack() override;
    // Positions at the first sector of track uTrack. Throws "clRipdisc::
    // SetTrack(): invalid track" for a number outside the table and
    // "clRipdisc::SetTrack(): data track!"; nothing changes then.
    bool SetTrack(uint32_t uTrack) override;
    uint32_t GetCurrentTrack() override { return uTrack; }
    // "Track n" for a track of the table, else null.
    const char *GetTrackName(uint32_t uTrack) override;
    // Seconds of track uTrack; 0 for a number outside the table.
    double GetTrackLength(uint32_t uTrack) override;
    double GetPosition() override;
    double GetRemaining() override;
    // Seconds from the current sector to the disc's lead-out.
    double GetTotalRemaining() override;
    // The track's pre-emphasis flag; false outside the table.
    bool HasPreEmphasis(uint32_t uTrack) override;
    // Whole seconds back (never before the track's start), forward (never
    // past its end) or from its start.
    void SeekBackward(int32_t iSeconds) override;
    void SeekForward(int32_t iSeconds) override;
    void SeekTo(int32_t iSeconds) override;
    // No table read: first and last track 0.
    bool IsEmpty() override;

private:
    // Descriptor index of track uTrack, -1 when the table lacks it.
    int32_t FindTrack(uint32_t uTrack) const;
    // Sector address of descriptor iIndex.
    int32_t Address(int32_t iIndex) const;
    uint8_t Control(int32_t iIndex) const;
    // First and end (exclusive) sector of the track at descriptor iIndex.
    void TrackSpan(int32_t iIndex, int32_t &iStart, int32_t &iEnd) const;
    // Moves |iSeconds| seconds back, ahead or from the track's start, kept
    // between its first and its end sector.
    enum class SeekFrom
    {
        Back,
        Ahead,
        Start
    };
    void Seek(SeekFrom From, int32_t iSeconds);

    int iDrive = -1;
    std::array<unsigned char, 804> ucToc{};
    std::vector<clString> vecNames;
    uint32_t uTrack = 0;
    int32_t iStart = 0;
    int32_t iEnd = 0;
    int32_t iCurrent = 0;
};
