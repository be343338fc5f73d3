/*
 * Ties the extended-precision real transform to one length: the constructor checks the size,
 * starts the base's pool, allocates the buffers and builds the tables, after which RealTransform
 * works on whatever arrays its caller passes.
 */
#include "dsp/fft/clTransformST.h"

#include <cstdint>
#include <stdexcept>

namespace
{

// The pool switch of the base, after refusing sizes whose arrays would
// overflow a signed 32-bit byte count.
bool CheckedPoolSwitch(int32_t lSize)
{
    // Runs as part of the base initialiser, so a refused size starts no pool. The 64-bit product
    // cannot overflow; it lets 2^26 pass and refuses 2^27.
    if (lSize < 2 || int64_t(lSize) * int64_t(sizeof(long double)) > INT32_MAX)
        throw std::range_error("clTransformST::clTransformST(): lSize < 2 || 16 * lSize > INT32_MAX");
    return true;
}

}  // namespace

clTransformST<long double>::clTransformST(int32_t lSize) : clTransformS(CheckedPoolSwitch(lSize))
{
    lTransformSize = lSize;
    ldScale = 2.0L / static_cast<long double>(lSize);
    int32_t lExp = 0;
    // Ends with lExp = floor(log2(lSize / 2)): 1024 gives 9 and so 18 index words.
    while ((int32_t(2) << lExp) <= lSize / 2)
        ++lExp;
    const int32_t lWords = 2 + (int32_t(1) << (lExp / 2));
    ldpWork = static_cast<long double *>(WorkBuf.SetSizeClear(int32_t(lSize * sizeof(long double))));
    lpIndex = static_cast<int32_t *>(IndexBuf.SetSize(int32_t(lWords * sizeof(int32_t))));
    ldpTable = static_cast<long double *>(TableBuf.SetSize(int32_t((lSize / 2) * sizeof(long double))));
    lpIndex[0] = 0;
    lpIndex[1] = 0;
    // Transforming the zeroed work array serves to build the tables, which the cleared words 0 and
    // 1 mark as absent.
    RealTransform(lSize, 1, ldpWork, lpIndex, ldpTable);
}

clTransformST<long double>::~clTransformST()
{
    lTransformSize = 0;
    lpIndex = nullptr;
    ldpTable = nullptr;
    ldpWork = nullptr;
    IndexBuf.Free();
    TableBuf.Free();
    WorkBuf.Free();
}

void clTransformST<long double>::RealTransform(int32_t n, int32_t lDirection, long double *a, int32_t *ip,
                                               long double *w)
{
    RealEntry(n, lDirection, a, ip, w);
}
