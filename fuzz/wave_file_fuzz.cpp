// Opens arbitrary bytes as a WAVE or AIFF file, local and as a stream, and
// reads its samples in every form.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/clWaveIO.h"
#include "tests/formats/MemoryStreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    for (const bool bRemote : {false, true})
    {
        clWaveIO Wave;
        try
        {
            Wave.Open(new MemoryStreamReader(pData, sizeData, bRemote));
            Wave.GetSampleCount();
            Wave.GetFrameCount();
            std::vector<int32_t> Ints(256);
            std::vector<double> Doubles(256);
            std::vector<float> Floats(256);
            for (int i = 0; i < 4; i++)
            {
                try { Wave.Read(Ints.data(), Ints.size()); } catch (const clException &) {}
                try { Wave.Read(Doubles.data(), Doubles.size()); } catch (const clException &) {}
                try { Wave.Read(Floats.data(), Floats.size()); } catch (const clException &) {}
            }
            Wave.Seek(1);
        }
        catch (const clException &)
        {
        }
        catch (const std::range_error &)
        {
            // ConvertBits refuses valid-bit counts outside its range.
        }
    }
    return 0;
}
