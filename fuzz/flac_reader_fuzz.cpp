// Opens arbitrary bytes as a FLAC and as an Ogg FLAC stream, seekable and
// not, and reads, seeks and reads again through the reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sources/clReadFLAC.h"
#include "tests/formats/MemoryStreamReader.h"

namespace
{

class FuzzStream : public MemoryStreamReader
{
public:
    FuzzStream(const uint8_t *pData, size_t sizeData, const char *cpType) :
        MemoryStreamReader(pData, sizeData), cpContentType(cpType)
    {
    }
    const char *GetContentType() override { return cpContentType; }

private:
    const char *cpContentType;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    for (const char *cpType : {"audio/flac", "audio/ogg"})
        for (const bool bSeekable : {true, false})
        {
            clReadFLAC Reader;
            auto *pStream = new FuzzStream(pData, sizeData, cpType);
            pStream->bSeekable = bSeekable;
            if (!Reader.OpenURI(pStream, true))
                continue;
            // Keep the blocks small whatever the stream claims.
            if (Reader.GetBlockSize() == 0 || Reader.GetBlockSize() > (1u << 20))
                continue;
            std::vector<int32_t> Block(Reader.GetBlockSize() / 4);
            try
            {
                for (int i = 0; i < 3; i++)
                    Reader.Read(Block.data(), 1);
                Reader.SeekTo(0);
                Reader.Read(Block.data(), 1);
            }
            catch (const clException &)
            {
            }
        }
    return 0;
}
