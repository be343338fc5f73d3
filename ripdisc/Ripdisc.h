// Ripdisc: the compact-disc access library. Two stateless C functions read
// a disc's table of contents and its raw audio sectors through the drive the
// caller opened (a descriptor of a CD device, opened for reading); they
// allocate nothing, keep nothing and never close the drive. Both are
// reentrant; serialising requests on one drive is the caller's business.
#pragma once

#include <cstdint>

#if defined(RIPDISC_BUILD)
#define RIPDISC_EXPORT __attribute__((visibility("default")))
#else
#define RIPDISC_EXPORT
#endif

extern "C"
{
    // Bytes of the table of contents: a 2-byte length (big-endian), the first
    // and the last track number, then 100 descriptors of 8 bytes (reserved,
    // control in the low and ADR in the high nibble, track number, reserved,
    // 0 and the address as minutes, seconds, frames), one per track in disc
    // order and the lead-out (track number 0xAA) after the last.
    enum
    {
        RIPDISC_TOC_SIZE = 804,
        RIPDISC_SECTOR_SIZE = 2352
    };

    // Zeroes the 804 bytes at vpToc and fills them from the drive. 0 when the
    // table was read, -1 when a request failed (the table is then all zero
    // and errno holds the failure).
    RIPDISC_EXPORT int32_t cd_read_toc(int iDrive, void *vpToc);

    // Reads uCount raw audio sectors from logical block uSector on into
    // vpBuffer (at least uCount x 2352 bytes), in disc order. Returns the
    // whole sectors delivered, which is below uCount when the drive stopped
    // early, or -1 when the first request failed (errno holds the failure).
    RIPDISC_EXPORT int32_t cd_read_raw(int iDrive, uint32_t uSector, void *vpBuffer, uint32_t uCount);
}
