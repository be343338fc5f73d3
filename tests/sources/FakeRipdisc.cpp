/*
 * Serves a table of contents and sectors to the CD reader from the one Disc that Current returns:
 * the test fills it in first, and both C functions consult it on each call. Sector data comes from
 * the image file behind iDrive, and a raw read is recorded even when it then fails.
 */
#include "tests/sources/FakeRipdisc.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "ripdisc/Ripdisc.h"

namespace fake_ripdisc
{
Disc &Current()
{
    static Disc Instance;
    return Instance;
}
}  // namespace fake_ripdisc

extern "C" int32_t cd_read_toc(int iDrive, void *vpToc)
{
    auto &Disc = fake_ripdisc::Current();
    std::memset(vpToc, 0, RIPDISC_TOC_SIZE);
    if (iDrive < 0 || Disc.bTocFails)
    {
        errno = iDrive < 0 ? EBADF : ENOMEDIUM;
        return -1;
    }
    std::memcpy(vpToc, Disc.ucToc.data(), RIPDISC_TOC_SIZE);
    return 0;
}

extern "C" int32_t cd_read_raw(int iDrive, uint32_t uSector, void *vpBuffer, uint32_t uCount)
{
    auto &Disc = fake_ripdisc::Current();
    Disc.vecRequests.emplace_back(uSector, uCount);
    bool bAudio = false;
    // The whole request must lie within one run. The 64-bit sum keeps a sector near the top of the
    // range from wrapping to a small end.
    for (const auto &Run : Disc.vecAudio)
        bAudio = bAudio || (uSector >= Run.first && uint64_t(uSector) + uCount <= Run.second);
    if (iDrive < 0 || !bAudio)
    {
        errno = iDrive < 0 ? EBADF : EIO;
        return -1;
    }
    // With 2 sectors asked and uShortBy at 3 this gives 0 rather than wrapping.
    const uint32_t uWant = uCount > Disc.uShortBy ? uCount - Disc.uShortBy : 0;
    const ssize_t iGot = pread(iDrive, vpBuffer, size_t(uWant) * RIPDISC_SECTOR_SIZE, off_t(uSector) * RIPDISC_SECTOR_SIZE);
    return iGot < 0 ? -1 : int32_t(size_t(iGot) / RIPDISC_SECTOR_SIZE);
}
