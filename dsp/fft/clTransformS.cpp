/*
 * Computes in-place power-of-two complex transforms of interleaved reals and builds the twiddle
 * and index tables they read. ComplexPass picks a route by length: the smallest sizes are worked
 * out inline, 8 and 16 points use a fixed network plus Reorder, and longer ones run a first stage,
 * the remaining stages and a bit reversal. RecursiveStages cuts long inputs into jobs that reach
 * the kernels through ThreadPoolJob, on the pool or on the calling thread. MakeTwiddleTable must
 * have filled both tables beforehand; passes only read them.
 */
#include "dsp/fft/clTransformS.h"

#include "dsp/fft/clTransformKernels.h"
#include "system/clEnvironment.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <pmmintrin.h>
#include <xmmintrin.h>

namespace
{

// Above these lengths the single- and double-precision passes split their
// recursive stages into two, and into four jobs.
constexpr int32_t lSplitAboveSD = 0x40000;
// Both limits are strict: 0x40000 reals still run whole, 0x80000 make two jobs of 0x40000, and
// 0x200000 is the first power of two to make four.
constexpr int32_t lFourAboveSD = 0x100000;

// pi/4 rounded to the 64-bit significand.
constexpr long double ldPi4 = 0xc.90fdaa22168c235p-4L;

// Bit-reversal words for a twiddle table of lTableLen entries: level m holds
// 8m times j with its log2(m) bits reversed at words m + j.
void MakeBitReverseWords(int32_t lTableLen, int32_t *piIndex)
{
    piIndex[2] = 0;
    piIndex[3] = 16;
    int32_t m = 2;
    for (int32_t l = lTableLen; l > 32; l >>= 2)
    {
        // Each round reads level m and writes level 2m at words 2m to 4m - 1. For 64 entries,
        // words 2 and 3 (0, 16) give words 4 to 7 as 0, 64, 32, 96, which is 32 times 0, 2, 1, 3.
        for (int32_t j = m; j < 2 * m; ++j)
        {
            const int32_t p = piIndex[j] << 2;
            piIndex[m + j] = p;
            piIndex[2 * m + j] = p + 16 * m;
        }
        m <<= 1;
    }
}

// The blocks after the first, each taken from its predecessor; only the two
// reciprocals are computed anew, in T.
template <class T>
void MakeHalvedBlocks(int32_t nwh, T *w)
{
    // A block of h entries starts 2h before the table's end, so it is reached as w + nw - 2h
    // whatever nw is. For nw = 16 the blocks start at 0, 8 and 12 with 8, 4 and 2 entries.
    int32_t b0 = 0;
    while (nwh > 2)
    {
        const int32_t b1 = b0 + nwh;
        nwh >>= 1;
        w[b1] = 1;
        w[b1 + 1] = w[1];
        if (nwh == 4)
        {
            w[b1 + 2] = w[b0 + 4];
            w[b1 + 3] = w[b0 + 5];
        }
        else if (nwh > 4)
        {
            // Slots 2 and 3 of a block longer than 4 hold 0.5 / cos, so they cannot be copied like
            // the rest; the cosines they need sit in the second group of the block before, whose
            // angle step is half as large.
            w[b1 + 2] = T(0.5) / w[b0 + 4];
            w[b1 + 3] = T(0.5) / w[b0 + 6];
            for (int32_t j = 4; j < nwh; j += 4)
            {
                w[b1 + j] = w[b0 + 2 * j];
                w[b1 + j + 1] = w[b0 + 2 * j + 1];
                w[b1 + j + 2] = w[b0 + 2 * j + 2];
                w[b1 + j + 3] = w[b0 + 2 * j + 3];
            }
        }
        b0 = b1;
    }
}

// The reordering after the 16- and 8-point networks: point p takes the
// network's result at iSource[p].
const int8_t iForward16[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
// The backward order reads the forward one at (N - p) mod N, which flips the sign of the exponent
// without conjugating: iBackward16[2] is iForward16[14], 7.
const int8_t iBackward16[16] = {0, 15, 7, 11, 3, 13, 5, 9, 1, 14, 6, 10, 2, 12, 4, 8};
const int8_t iForward8[8] = {0, 4, 2, 6, 1, 5, 3, 7};
const int8_t iBackward8[8] = {0, 7, 3, 5, 1, 6, 2, 4};

template <class T>
void Reorder(T *a, const int8_t *iSource, int32_t lPoints)
{
    T x[32];
    for (int32_t i = 0; i < 2 * lPoints; ++i)
        x[i] = a[i];
    for (int32_t p = 0; p < lPoints; ++p)
    {
        a[2 * p] = x[2 * iSource[p]];
        a[2 * p + 1] = x[2 * iSource[p] + 1];
    }
}

template <class T>
void RunJob(const TransformJob &Job, bool bSecondKind)
{
    const clTransformKernels<T> &K = TransformKernels<T>();
    (bSecondKind ? K.SecondKind : K.FirstKind)(Job.lTotal, Job.lPart, static_cast<T *>(Job.pData), Job.lTableLen,
                                               static_cast<const T *>(Job.pTable));
}

}  // namespace

clTransformS::clTransformS() : bThreadPool(false)
{
    const clString strPool = clEnvironment::GetValue("DSP_USE_THREADPOOLS");
    if (!strPool.IsEmpty())
        bThreadPool = strPool.ToInt() != 0;
    StartPool();
}

clTransformS::clTransformS(bool bUsePool) : bThreadPool(bUsePool)
{
    StartPool();
}

void clTransformS::StartPool()
{
    // The mask is filled before the pool is created because each new worker reads PoolMask in
    // ThreadPoolInitThread. A group without a mask is ignored.
    const clString strMask = clEnvironment::GetValue("DSP_POOL_MASK");
    if (!strMask.IsEmpty())
    {
        const clString strGroup = clEnvironment::GetValue("DSP_POOL_GROUP");
        if (!strGroup.IsEmpty())
            PoolMask.iGroup = static_cast<int32_t>(strGroup.ToUInt());
        PoolMask.Mask = clProcessorSet::MaskFromString(strMask.c_str());
    }
    if (bThreadPool)
        ThreadPoolCreate(4);
}

clTransformS::~clTransformS()
{
    if (!bThreadPool)
        return;
    try
    {
        // The workers must stop here, while ThreadPoolJob still resolves to this class. A
        // destructor is implicitly noexcept, so an exception leaving it would end the program.
        ThreadPoolDestroy();
    }
    catch (const std::exception &e)
    {
        std::fprintf(stderr, "clTransformS::~clTransformS(): %s\n", e.what());
    }
}

void clTransformS::ThreadPoolInitThread(int32_t)
{
    // These modes belong to one thread's SSE control register, so every worker sets its own; x87
    // long double arithmetic is not affected. Jobs run without a pool keep the caller's modes.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    if (PoolMask.Mask.none())
        return;
    try
    {
        clProcessorSet::SetAffinity(PoolMask);
    }
    catch (const std::exception &e)
    {
        std::fprintf(stderr, "clTransformS::ThreadPoolInitThread(): %s\n", e.what());
    }
}

void clTransformS::ThreadPoolJob(int32_t lIndex, void *vpArg)
{
    const TransformJob &Job = *static_cast<const TransformJob *>(vpArg);
    const bool bSecondKind = lIndex == Job.lSecondKind;
    // The void pointers have lost the element type, so lElemSize must match the T that filled the
    // job, or RunJob would cast to the wrong one.
    if (Job.lElemSize == 4)
        RunJob<float>(Job, bSecondKind);
    else if (Job.lElemSize == 8)
        RunJob<double>(Job, bSecondKind);
    else
        RunJob<long double>(Job, bSecondKind);
}

template <class T>
void clTransformS::RecursiveStages(int32_t n, T *a, int32_t nw, const T *w, int32_t lSplitAbove, int32_t lFourAbove)
{
    if (n <= lSplitAbove)
    {
        TransformKernels<T>().FirstKind(n, n, a, nw, w);
        return;
    }
    const int32_t lCount = n > lFourAbove ? 4 : 2;
    TransformJob Jobs[4];
    void *vpJobs[4];
    for (int32_t i = 0; i < lCount; ++i)
    {
        // The second-kind job is the one whose part ends at n / 2: job 0 of two covers reals 0 to
        // n / 2, job 1 of four covers n / 4 to n / 2.
        Jobs[i] = {n, n / lCount, a + i * (n / lCount), nw, w, lCount == 2 ? 0 : 1, static_cast<int64_t>(sizeof(T))};
        vpJobs[i] = &Jobs[i];
    }
    // The job records live in this stack frame and ComplexPass reorders the data right after the
    // return, so ThreadPoolSubmit has to come back only when the jobs are finished. The loop
    // passes i because ThreadPoolJob picks the schedule by it.
    if (bThreadPool)
        ThreadPoolSubmit(lCount, vpJobs);
    else
        for (int32_t i = 0; i < lCount; ++i)
            ThreadPoolJob(i, vpJobs[i]);
}

template <class T>
void clTransformS::ComplexPass(bool bForward, int32_t n, T *a, const int32_t *ip, int32_t nw, const T *w,
                               int32_t lSplitAbove, int32_t lFourAbove)
{
    const clTransformKernels<T> &K = TransformKernels<T>();
    if (n > 8)
    {
        // A long backward pass is the forward one between two conjugations: the first stage makes
        // one and BitReverseConj the other, so the stages between need no direction. Offset nw - n
        // / 4 finds the block of n / 8 entries: 48 for n = 64 and nw = 64.
        if (n > 32)
        {
            (bForward ? K.FirstStageForward : K.FirstStageBackward)(n, a, w + nw - (n >> 2));
            if (n > 512)
                RecursiveStages(n, a, nw, w, lSplitAbove, lFourAbove);
            else if (n > 128)
                K.LeafTransform(n, 1, a, nw, w);
            else
                K.ShortStages(n, a, nw, w);
            (bForward ? K.BitReverse : K.BitReverseConj)(n, ip, a);
        }
        else if (n == 32)
        {
            K.Butterfly16A(a, w + nw - 8);
            Reorder(a, bForward ? iForward16 : iBackward16, 16);
        }
        else
        {
            // The table base is passed, not w + nw - 8, because 16 reals need only a table of 4
            // entries and nw - 8 would then be negative.
            K.Butterfly8A(a, w);
            Reorder(a, bForward ? iForward8 : iBackward8, 8);
        }
    }
    else if (n == 8)
    {
        // Four points, written straight in natural order. With x[1] = 1 and the rest 0, the
        // forward pass gives 1, i, -1, -i and the backward pass 1, -i, -1, i.
        const T s02r = a[0] + a[4], s02i = a[1] + a[5], d02r = a[0] - a[4], d02i = a[1] - a[5];
        const T s13r = a[2] + a[6], s13i = a[3] + a[7], d13r = a[2] - a[6], d13i = a[3] - a[7];
        a[0] = s02r + s13r;
        a[1] = s02i + s13i;
        a[4] = s02r - s13r;
        a[5] = s02i - s13i;
        // d02 + i d13 and d02 - i d13, swapped for the backward pass.
        const int32_t iPlus = bForward ? 2 : 6, iMinus = bForward ? 6 : 2;
        a[iPlus] = d02r - d13i;
        a[iPlus + 1] = d02i + d13r;
        a[iMinus] = d02r + d13i;
        a[iMinus + 1] = d02i - d13r;
    }
    else if (n == 4)
    {
        // For two points the factor is -1 in both directions, so bForward plays no part. A length
        // of 2 falls through, as one point is its own transform.
        const T xr = a[0] - a[2], xi = a[1] - a[3];
        a[0] += a[2];
        a[1] += a[3];
        a[2] = xr;
        a[3] = xi;
    }
}

template void clTransformS::ComplexPass<long double>(bool, int32_t, long double *, const int32_t *, int32_t,
                                                     const long double *, int32_t, int32_t);

void clTransformS::ComplexForwardPass(int32_t n, float *a, const int32_t *ip, int32_t nw, const float *w)
{
    ComplexPass(true, n, a, ip, nw, w, lSplitAboveSD, lFourAboveSD);
}

void clTransformS::ComplexForwardPass(int32_t n, double *a, const int32_t *ip, int32_t nw, const double *w)
{
    ComplexPass(true, n, a, ip, nw, w, lSplitAboveSD, lFourAboveSD);
}

void clTransformS::ComplexBackwardPass(int32_t n, float *a, const int32_t *ip, int32_t nw, const float *w)
{
    ComplexPass(false, n, a, ip, nw, w, lSplitAboveSD, lFourAboveSD);
}

void clTransformS::ComplexBackwardPass(int32_t n, double *a, const int32_t *ip, int32_t nw, const double *w)
{
    ComplexPass(false, n, a, ip, nw, w, lSplitAboveSD, lFourAboveSD);
}

void clTransformS::MakeTwiddleTable(int32_t nw, int32_t *ip, float *w)
{
    // Word 1 counts the cosine table, which begins at entry nw; a new nw moves that start, so the
    // old count cannot be kept.
    ip[0] = nw;
    ip[1] = 1;
    if (nw <= 2)
        return;
    const int32_t nwh = nw >> 1;
    // The step is rounded to float before it is widened again, so the entries computed in double
    // use the same rounded step as the float ones; moving the casts would change table bits.
    const float fDelta = static_cast<float>(static_cast<double>(ldPi4) / static_cast<double>(nwh));
    const double dDelta = fDelta;
    w[0] = 1;
    w[1] = std::cos(static_cast<float>(nwh) * fDelta);
    if (nwh == 4)
    {
        w[2] = static_cast<float>(std::cos(2.0 * dDelta));
        w[3] = static_cast<float>(std::sin(2.0 * dDelta));
    }
    else if (nwh > 4)
    {
        // Only tables of 16 entries or more need these words: a shorter table serves passes up to
        // 32 reals, which do not call BitReverse.
        MakeBitReverseWords(nw, ip);
        w[2] = static_cast<float>(0.5 / std::cos(2.0 * dDelta));
        w[3] = static_cast<float>(0.5 / std::cos(6.0 * dDelta));
        const double d3Delta = 3.0 * dDelta;
        // Each group of four holds cos and sin of j steps, then cos and negated sin of 3j steps.
        // For nw = 32 a step is pi/64, so j = 4 stands for pi/16 and 3 pi/16.
        for (int32_t j = 4; j < nwh; j += 4)
        {
            const float fAngle = static_cast<float>(j) * fDelta;
            w[j] = std::cos(fAngle);
            w[j + 1] = std::sin(fAngle);
            w[j + 2] = static_cast<float>(std::cos(j * d3Delta));
            w[j + 3] = static_cast<float>(-std::sin(j * d3Delta));
        }
    }
    MakeHalvedBlocks(nwh, w);
}

void clTransformS::MakeTwiddleTable(int32_t nw, int32_t *ip, double *w)
{
    ip[0] = nw;
    ip[1] = 1;
    if (nw <= 2)
        return;
    const int32_t nwh = nw >> 1;
    // Unlike in the float overload, the step is kept in long double and is not narrowed to the
    // table's type.
    const long double ldDelta = ldPi4 / static_cast<long double>(nwh);
    w[0] = 1;
    w[1] = static_cast<double>(cosl(nwh * ldDelta));
    if (nwh == 4)
    {
        w[2] = static_cast<double>(cosl(2 * ldDelta));
        w[3] = static_cast<double>(sinl(2 * ldDelta));
    }
    else if (nwh > 4)
    {
        MakeBitReverseWords(nw, ip);
        w[2] = static_cast<double>(0.5L / cosl(2 * ldDelta));
        w[3] = static_cast<double>(0.5L / cosl(6 * ldDelta));
        const long double ld3Delta = 3 * ldDelta;
        for (int32_t j = 4; j < nwh; j += 4)
        {
            const long double ldAngle = j * ldDelta;
            w[j] = static_cast<double>(cosl(static_cast<double>(ldAngle)));
            w[j + 1] = static_cast<double>(sinl(ldAngle));
            w[j + 2] = static_cast<double>(cosl(j * ld3Delta));
            w[j + 3] = static_cast<double>(-sinl(j * ld3Delta));
        }
    }
    MakeHalvedBlocks(nwh, w);
}

void clTransformS::MakeTwiddleTable(int32_t nw, int32_t *ip, long double *w)
{
    ip[0] = nw;
    ip[1] = 1;
    if (nw <= 2)
        return;
    const int32_t nwh = nw >> 1;
    const long double ldDelta = ldPi4 / static_cast<long double>(nwh);
    w[0] = 1;
    w[1] = cosl(nwh * ldDelta);
    if (nwh == 4)
    {
        w[2] = cosl(2 * ldDelta);
        w[3] = sinl(2 * ldDelta);
    }
    else if (nwh > 4)
    {
        MakeBitReverseWords(nw, ip);
        w[2] = 0.5L / cosl(2 * ldDelta);
        w[3] = 0.5L / cosl(6 * ldDelta);
        const long double ld3Delta = 3 * ldDelta;
        for (int32_t j = 4; j < nwh; j += 4)
        {
            const long double ldAngle = j * ldDelta;
            w[j] = cosl(ldAngle);
            w[j + 1] = sinl(ldAngle);
            w[j + 2] = cosl(j * ld3Delta);
            w[j + 3] = -sinl(j * ld3Delta);
        }
    }
    MakeHalvedBlocks(nwh, w);
}

void clTransformS::FirstStageForward(int32_t n, float *a, const float *w)
{
    TransformKernels<float>().FirstStageForward(n, a, w);
}

void clTransformS::FirstStageForward(int32_t n, double *a, const double *w)
{
    TransformKernels<double>().FirstStageForward(n, a, w);
}

// Leaves the data conjugated, so BitReverseConj has to end the sequence to undo it.
void clTransformS::FirstStageBackward(int32_t n, float *a, const float *w)
{
    TransformKernels<float>().FirstStageBackward(n, a, w);
}

void clTransformS::FirstStageBackward(int32_t n, double *a, const double *w)
{
    TransformKernels<double>().FirstStageBackward(n, a, w);
}

void clTransformS::BitReverse(int32_t n, const int32_t *ip, float *a)
{
    TransformKernels<float>().BitReverse(n, ip, a);
}

void clTransformS::BitReverse(int32_t n, const int32_t *ip, double *a)
{
    TransformKernels<double>().BitReverse(n, ip, a);
}

void clTransformS::BitReverseConj(int32_t n, const int32_t *ip, float *a)
{
    TransformKernels<float>().BitReverseConj(n, ip, a);
}

void clTransformS::BitReverseConj(int32_t n, const int32_t *ip, double *a)
{
    TransformKernels<double>().BitReverseConj(n, ip, a);
}

// By the table layout, the block at w + nw - n / 2 holds n / 4 entries, while MiddleStage2 starts
// on the one of n / 2 entries and so needs nw >= n.
void clTransformS::MiddleStage1(int32_t n, float *a, const float *w)
{
    TransformKernels<float>().MiddleStage1(n, a, w);
}

void clTransformS::MiddleStage1(int32_t n, double *a, const double *w)
{
    TransformKernels<double>().MiddleStage1(n, a, w);
}

void clTransformS::MiddleStage2(int32_t n, float *a, const float *w)
{
    TransformKernels<float>().MiddleStage2(n, a, w);
}

void clTransformS::MiddleStage2(int32_t n, double *a, const double *w)
{
    TransformKernels<double>().MiddleStage2(n, a, w);
}

void clTransformS::LeafTransform(int32_t n, int32_t lFirstFormLast, float *a, int32_t nw, const float *w)
{
    TransformKernels<float>().LeafTransform(n, lFirstFormLast, a, nw, w);
}

void clTransformS::LeafTransform(int32_t n, int32_t lFirstFormLast, double *a, int32_t nw, const double *w)
{
    TransformKernels<double>().LeafTransform(n, lFirstFormLast, a, nw, w);
}

// The output is in bit-reversed order; ComplexPass follows the same kernel with Reorder, and a
// direct caller has to do its own.
void clTransformS::Butterfly16A(float *a, const float *w)
{
    TransformKernels<float>().Butterfly16A(a, w);
}

void clTransformS::Butterfly16A(double *a, const double *w)
{
    TransformKernels<double>().Butterfly16A(a, w);
}

void clTransformS::Butterfly16B(float *a, const float *w)
{
    TransformKernels<float>().Butterfly16B(a, w);
}

void clTransformS::Butterfly16B(double *a, const double *w)
{
    TransformKernels<double>().Butterfly16B(a, w);
}

void clTransformS::Butterfly8A(float *a, const float *w)
{
    TransformKernels<float>().Butterfly8A(a, w);
}

void clTransformS::Butterfly8A(double *a, const double *w)
{
    TransformKernels<double>().Butterfly8A(a, w);
}

void clTransformS::Butterfly8B(float *a, const float *w)
{
    TransformKernels<float>().Butterfly8B(a, w);
}

void clTransformS::Butterfly8B(double *a, const double *w)
{
    TransformKernels<double>().Butterfly8B(a, w);
}
