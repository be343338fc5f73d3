// Opens arbitrary bytes as a DSF and as a DSDIFF file, local and as a
// stream, answers every query and reads, widens and seeks through the data.
// Only the container family's own errors are expected.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/clDSDIFF.h"
#include "formats/clDSF.h"
#include "tests/formats/MemoryStreamReader.h"

namespace
{

// A read size the container takes: whole blocks of all channels for DSF,
// whole frames for DSDIFF, kept small.
uint64_t ReadSize(clContentDSD &dsd, bool bBlocks)
{
    const uint64_t uChannels = dsd.GetChannels();
    const uint64_t uBlock = uint64_t(dsd.GetBlockSize()) * uChannels;
    if (bBlocks)
        return uBlock <= (1u << 20) ? uBlock : 0;
    return uChannels <= 4096 ? uChannels * 64 : 0;
}

void Exercise(clContentDSD &dsd, const uint8_t *pData, size_t sizeData, bool bRemote, bool bBlocks)
{
    try
    {
        dsd.Open(new MemoryStreamReader(pData, sizeData, bRemote));
        dsd.GetSampleRate();
        dsd.GetSampleCount();
        dsd.GetFrameCount();
        dsd.GetDataSize();
        dsd.GetTag()->GetTitle();
        try
        {
            dsd.GetCompression();
            dsd.HasSpeakerLayout();
        }
        catch (const clXContentDSD &)
        {
        }
        const uint64_t uSize = ReadSize(dsd, bBlocks);
        if (uSize == 0)
            return;
        std::vector<uint8_t> Buffer(uSize), Wide(uSize / dsd.GetChannels() * 6);
        for (int i = 0; i < 8; i++)
        {
            if (dsd.Read(Buffer.data(), Buffer.size()) < Buffer.size())
                break;
        }
        if (!bRemote)
        {
            dsd.SeekFrame(0);
            try
            {
                dsd.Read_5_1(Wide.data(), Wide.size());
            }
            catch (const clXContentDSD &)
            {
            }
            dsd.SeekFrame(dsd.GetFrameCount() / 2);
            dsd.Read(Buffer.data(), Buffer.size());
        }
    }
    catch (const clXContentDSD &)
    {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    for (const bool bRemote : {false, true})
    {
        clDSF dsf;
        Exercise(dsf, pData, sizeData, bRemote, true);
        clDSDIFF dff;
        Exercise(dff, pData, sizeData, bRemote, false);
    }
    return 0;
}
