// Every byte of the header fixtures replaced by a few values, local and as
// a stream: opening, the queries, reading and seeking either work or fail
// with the container family's errors (and nothing leaks or overruns under
// the sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "formats/clDSDIFF.h"
#include "formats/clDSF.h"
#include "tests/formats/DSDIFFBytes.h"
#include "tests/formats/DSFBytes.h"

namespace dsd_mutation_test
{

using namespace dsdtest;

namespace
{

// Takes one file through a whole session with container T. Only clXContentDSD is caught, so an
// exception of another type escapes and fails the test.
template <class T>
void Exercise(const Bytes &File, bool bRemote)
{
    T dsd;
    try
    {
        dsd.Open(Memory(File, bRemote, !bRemote));
        const uint64_t uChannels = dsd.GetChannels();
        uint64_t uSize = uChannels * 64;
        // clDSF is read in whole blocks for all channels; for clDSDIFF any multiple of the channel
        // count will do, here 64 bytes per channel.
        if (std::is_same_v<T, clDSF>)
            uSize = uint64_t(dsd.GetBlockSize()) * uChannels;
        // A size of 0 would make the loop below endless, since 0 bytes read equals 0 asked for,
        // and no channels would mean a division by zero. The upper limit keeps a changed header
        // from asking for huge buffers.
        if (uSize == 0 || uSize > (1u << 16))
            return;
        // Wide has room for the same number of frames at six channels: 128 bytes of stereo need
        // 128 / 2 * 6 = 384.
        std::vector<uint8_t> Buffer(uSize), Wide(uSize / uChannels * 6);
        while (dsd.Read(Buffer.data(), Buffer.size()) == Buffer.size())
        {
        }
        try
        {
            dsd.HasSpeakerLayout();
            dsd.GetCompression();
            // A remote stream is not wound back, so there Read_5_1() carries on from where the
            // loop stopped.
            if (!bRemote)
                dsd.SeekFrame(0);
            dsd.Read_5_1(Wide.data(), Wide.size());
        }
        catch (const clXContentDSD &)
        {
        }
    }
    catch (const clXContentDSD &)
    {
    }
}

}  // namespace

TEST(clDSDMutation, HeaderBytesReplaced)
{
    DSFImage Dsf;
    Dsf.uBlock = 16;
    // 240 samples are 30 bytes per channel, so the second 16-byte block is only partly used.
    Dsf.uSamples = 8 * 30;
    Dsf.Data = Signal(64);
    // The tag follows the 92 bytes of headers and the 64 bytes of data.
    Dsf.uMeta = 92 + 64;
    Dsf.Tail = TitleTag("Mutated");
    const std::vector<std::string> Stereo = {"SLFT", "SRGT"};
    const Bytes Fixtures[] = {
        Dsf.Build(),
        DFF(Stereo, Signal(32), 0, Chunk("ID3 ", TitleTag("Mutated"))),
        Cat({DFF({"MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  "}, Signal(36), 4), TitleTag("Trailing")}),
        DFF(Stereo, Signal(32), 0, {}, "DST "),
    };
    for (const Bytes &Fixture : Fixtures)
    {
        // A DSF file begins with "DSD " and a DSDIFF file with "FRM8", so the first byte tells
        // them apart.
        const bool bDsf = Fixture[0] == 'D';
        const size_t uHeader = std::min<size_t>(Fixture.size(), bDsf ? 92 : 200);
        // A byte of 0x02 becomes 0x00, 0xFF, 0x03 and 0x82 in turn: both extremes, a value off by
        // one and a flipped top bit.
        for (size_t i = 0; i < uHeader; i++)
            for (const uint8_t ucValue : {uint8_t(0), uint8_t(0xFF), uint8_t(Fixture[i] + 1), uint8_t(Fixture[i] ^ 0x80)})
            {
                Bytes File = Fixture;
                File[i] = ucValue;
                for (const bool bRemote : {false, true})
                {
                    // Both containers get each file, so each one also meets files of the other
                    // format.
                    Exercise<clDSF>(File, bRemote);
                    Exercise<clDSDIFF>(File, bRemote);
                }
            }
        // Cut short anywhere.
        for (size_t n = 0; n < Fixture.size(); n += 3)
        {
            const Bytes File(Fixture.begin(), Fixture.begin() + long(n));
            Exercise<clDSF>(File, false);
            Exercise<clDSDIFF>(File, false);
        }
    }
}

}  // namespace dsd_mutation_test
