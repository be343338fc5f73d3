// Folds arbitrary tag bytes into shared texts: the input's NUL-separated
// pieces are made into a text and appended to a field in turn. A folded text
// keeps its length and holds no control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "track/clTrackInfo.h"

namespace
{

void Check(const clSharedText &spText, size_t sizeExpect)
{
    const size_t sizeText = spText ? strlen(spText.get()) : 0;
    if (sizeText != sizeExpect || (sizeExpect == 0 && spText))
        abort();
    for (size_t i = 0; i < sizeText; i++)
    {
        const unsigned char ucChar = static_cast<unsigned char>(spText[i]);
        if (ucChar < 32 || ucChar == 127)
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (1u << 16))
        return 0;
    const std::string strInput(reinterpret_cast<const char *>(pData), sizeData);
    clSharedText spField;
    size_t sizeField = 0;
    for (size_t uStart = 0; uStart <= strInput.size();)
    {
        size_t uEnd = strInput.find('\0', uStart);
        if (uEnd == std::string::npos)
            uEnd = strInput.size();
        const std::string strPiece = strInput.substr(uStart, uEnd - uStart);
        Check(MakeSharedText(strPiece.c_str()), strPiece.size());
        AppendSharedText(spField, strPiece.c_str());
        sizeField = strPiece.size() + (sizeField > 0 ? sizeField + 2 : 0);
        Check(spField, sizeField);
        uStart = uEnd + 1;
    }
    return 0;
}
