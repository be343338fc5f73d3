// Reads arbitrary bytes as a compact disc's table of contents (the 804-byte
// table the Ripdisc library fills, zero-padded), served by this program's
// own cd_read_toc and cd_read_raw in place of the library's, and asks the
// CD reader everything a table decides: numbers, names, lengths, flags,
// track selection, seeks and reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/clException.h"
#include "ripdisc/Ripdisc.h"
#include "sources/clRipdisc.h"

namespace
{
unsigned char ucFuzzToc[RIPDISC_TOC_SIZE];
}  // namespace

extern "C" int32_t cd_read_toc(int, void *vpToc)
{
    std::memcpy(vpToc, ucFuzzToc, RIPDISC_TOC_SIZE);
    return 0;
}

extern "C" int32_t cd_read_raw(int, uint32_t, void *vpBuffer, uint32_t uCount)
{
    std::memset(vpBuffer, 0, size_t(uCount) * RIPDISC_SECTOR_SIZE);
    return int32_t(uCount);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > RIPDISC_TOC_SIZE)
        return 0;
    std::memset(ucFuzzToc, 0, sizeof(ucFuzzToc));
    std::memcpy(ucFuzzToc, pData, sizeData);
    clRipdisc Reader;
    if (!Reader.Open("/dev/null", false))
        return 0;
    std::vector<unsigned char> vecSectors(4 * RIPDISC_SECTOR_SIZE);
    for (uint32_t uTrack = 0; uTrack <= 101; uTrack++)
    {
        Reader.GetTrackLength(uTrack);
        Reader.HasPreEmphasis(uTrack);
        Reader.GetTrackName(uTrack);
        try
        {
            Reader.SetTrack(uTrack);
        }
        catch (const clXRipdisc &)
        {
            continue;
        }
        Reader.GetTotalRemaining();
        Reader.SeekTo(1);
        Reader.SeekForward(-2);
        Reader.SeekBackward(5);
        if (Reader.Read(vecSectors.data(), 4) > 4 * 1176 || Reader.GetRemaining() < 0.0 || Reader.GetPosition() < 0.0)
            __builtin_trap();
    }
    return 0;
}
