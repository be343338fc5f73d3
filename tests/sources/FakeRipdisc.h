// A stand-in for the Ripdisc library in the source tests: the test program
// defines cd_read_toc and cd_read_raw itself, so the CD reader calls these.
// The "drive" is a disc image file (raw 2352-byte sectors from logical block
// 0 on) with the table of contents the test sets here.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace fake_ripdisc
{
struct Disc
{
    // The table cd_read_toc hands out, and whether it fails instead.
    std::array<unsigned char, 804> ucToc{};
    bool bTocFails = false;
    // Sector runs [first, end) the drive reads as audio; others fail.
    std::vector<std::pair<uint32_t, uint32_t>> vecAudio;
    // Sectors dropped from the end of every read (a short transfer).
    uint32_t uShortBy = 0;
    // Every cd_read_raw request: first sector and count.
    std::vector<std::pair<uint32_t, uint32_t>> vecRequests;
};

// The disc the functions serve.
Disc &Current();
}  // namespace fake_ripdisc
