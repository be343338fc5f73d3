// clTransformST<long double>: the real transform in 80-bit extended
// precision, for one transform length N fixed at construction. The object
// owns its index and twiddle tables, built by the constructor for N, a work
// array of N values and always a pool of four workers (passes above 65,536
// reals run as two or four jobs on it).
#pragma once

#include "core/clAlignedAlloc.h"
#include "dsp/fft/clTransformS.h"

#include <cstdint>

template <class T>
class clTransformST;

template <>
class clTransformST<long double> : public clTransformS
{
public:
    // lSize: N, a power of two. Throws std::range_error when N is below 2 or
    // its arrays would not fit a signed 32-bit byte count, before anything
    // is allocated; allocation and pool errors pass through.
    explicit clTransformST(int32_t lSize);
    ~clTransformST() override;

    // The real transform of clTransformS in extended arithmetic, in place on
    // lLength <= N reals with tables of this object's capacities (lpIndex,
    // ldpTable): forward gives the packed spectrum, inverse n/2 times the
    // samples. Reads no member; pool errors pass through.
    void RealTransform(int32_t lLength, int32_t lDirection, long double *ldpData, int32_t *piIndex,
                       long double *ldpTable);

    int32_t lTransformSize = 0;     // N
    int32_t *lpIndex = nullptr;     // index table
    long double ldScale = 0;        // 2/N, for the results of inverse transforms
    long double *ldpTable = nullptr;  // twiddles, then the cosine table
    long double *ldpWork = nullptr;   // N values

private:
    clDSPAlloc IndexBuf;
    clDSPAlloc TableBuf;
    clDSPAlloc WorkBuf;
};
