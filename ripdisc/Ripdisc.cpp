// Talks to an open CD drive through the kernel's CD-ROM ioctls and writes the answers into the
// caller's buffers. The table of contents is built from the header's track range, then one
// ReadEntry and one PutDescriptor per entry, with the four header bytes written last. Audio is
// fetched in chunks, and a later chunk's failure shortens the result instead of discarding it.
#define RIPDISC_BUILD 1
#include "ripdisc/Ripdisc.h"

#include <cerrno>
#include <cstring>

#include <linux/cdrom.h>
#include <sys/ioctl.h>

namespace
{
// The drive takes at most one second of audio per request.
constexpr uint32_t MaxSectorsPerRequest = CD_FRAMES;

// Descriptor k of the table, 8 bytes from offset 4.
void PutDescriptor(unsigned char *ucpToc, unsigned uIndex, const cdrom_tocentry &Entry)
{
    // Index 0 starts at byte 4 and index 99 at 796, ending exactly at 804. Bytes 0, 3 and 4 of a
    // descriptor are not written, so the table must be zeroed beforehand.
    unsigned char *ucpDesc = ucpToc + 4 + 8 * uIndex;
    // Both fields are masked to 4 bits before packing: ADR 1 with control 4 gives 0x14.
    ucpDesc[1] = static_cast<unsigned char>(((Entry.cdte_adr & 0x0f) << 4) | (Entry.cdte_ctrl & 0x0f));
    ucpDesc[2] = Entry.cdte_track;
    ucpDesc[5] = Entry.cdte_addr.msf.minute;
    ucpDesc[6] = Entry.cdte_addr.msf.second;
    ucpDesc[7] = Entry.cdte_addr.msf.frame;
}

bool ReadEntry(int iDrive, unsigned uTrack, cdrom_tocentry &Entry)
{
    std::memset(&Entry, 0, sizeof(Entry));
    Entry.cdte_track = static_cast<__u8>(uTrack);
    Entry.cdte_format = CDROM_MSF;
    return ioctl(iDrive, CDROMREADTOCENTRY, &Entry) == 0;
}
}  // namespace

extern "C" int32_t cd_read_toc(int iDrive, void *vpToc)
{
    auto *ucpToc = static_cast<unsigned char *>(vpToc);
    std::memset(ucpToc, 0, RIPDISC_TOC_SIZE);
    cdrom_tochdr Header{};
    if (ioctl(iDrive, CDROMREADTOCHDR, &Header) != 0)
        return -1;
    const unsigned uFirst = Header.cdth_trk0;
    const unsigned uLast = Header.cdth_trk1;
    // 99 tracks and the lead-out fill the 100 descriptors.
    if (uFirst == 0 || uLast < uFirst || uLast > 99)
    {
        errno = EINVAL;
        return -1;
    }
    const unsigned uTracks = uLast - uFirst + 1;
    cdrom_tocentry Entry;
    // The bound is inclusive to make room for the lead-out: tracks 1 to 12 take 13 passes, the
    // last asking for CDROM_LEADOUT.
    for (unsigned uIndex = 0; uIndex <= uTracks; uIndex++)
    {
        const unsigned uTrack = uIndex < uTracks ? uFirst + uIndex : CDROM_LEADOUT;
        if (!ReadEntry(iDrive, uTrack, Entry))
        {
            const int iError = errno;
            std::memset(ucpToc, 0, RIPDISC_TOC_SIZE);
            errno = iError;
            return -1;
        }
        PutDescriptor(ucpToc, uIndex, Entry);
    }
    // The length leaves out its own two bytes: 12 tracks give 2 + 8 x 13 = 106, stored as 0x00
    // 0x6A.
    const unsigned uLength = 2 + 8 * (uTracks + 1);
    ucpToc[0] = static_cast<unsigned char>(uLength >> 8);
    ucpToc[1] = static_cast<unsigned char>(uLength);
    ucpToc[2] = static_cast<unsigned char>(uFirst);
    ucpToc[3] = static_cast<unsigned char>(uLast);
    return 0;
}

extern "C" int32_t cd_read_raw(int iDrive, uint32_t uSector, void *vpBuffer, uint32_t uCount)
{
    auto *ucpDst = static_cast<unsigned char *>(vpBuffer);
    uint32_t uDone = 0;
    while (uDone < uCount)
    {
        // A count of 200 goes out as 75, 75 and 50. The loop condition keeps the subtraction from
        // wrapping.
        const uint32_t uChunk = uCount - uDone < MaxSectorsPerRequest ? uCount - uDone : MaxSectorsPerRequest;
        cdrom_read_audio Request{};
        Request.addr.lba = static_cast<int>(uSector + uDone);
        Request.addr_format = CDROM_LBA;
        Request.nframes = static_cast<int>(uChunk);
        // The product is 64-bit because 32 bits would overflow after 1826091 sectors.
        Request.buf = ucpDst + uint64_t(uDone) * RIPDISC_SECTOR_SIZE;
        if (ioctl(iDrive, CDROMREADAUDIO, &Request) != 0)
            return uDone == 0 ? -1 : static_cast<int32_t>(uDone);
        uDone += uChunk;
    }
    return static_cast<int32_t>(uDone);
}
