// clTransformS: the split-radix transform object of single and double
// precision. It keeps no size and no table: callers own the data array, the
// index table and the twiddle table and hand them to each call. What it owns
// is an optional pool of four worker threads on which the recursive stages of
// long complex passes (above 262,144 reals) run as two or four jobs.
//
// Every length counts reals; complex point p sits at 2p (real) and 2p + 1
// (imaginary). No operation scales its result, and none checks its arguments:
// lengths are powers of two and the tables hold what MakeTwiddleTable wrote.
#pragma once

#include "system/clProcessorSet.h"
#include "system/clThreadPool.h"

#include <cstdint>

// One part of a split complex pass, handed to ThreadPoolJob.
struct TransformJob
{
    int32_t lTotal;       // reals of the whole pass
    int32_t lPart;        // reals of this part: lTotal / 2 or / 4
    void *pData;          // first real of this part
    int32_t lTableLen;    // twiddle entries in use (index word 0)
    const void *pTable;   // twiddle table base
    int32_t lSecondKind;  // the job that runs the second-kind schedule
    int64_t lElemSize;    // bytes per real: 4, 8, or 16 for the extended type
};

class clTransformS : public clThreadPool
{
public:
    // Pool switch from DSP_USE_THREADPOOLS (unset, empty or 0: no pool; any
    // other integer: four workers). Throws the clString conversion error for a
    // value that is no integer, and the pool's error when it cannot start.
    clTransformS();
    // Explicit pool switch; DSP_USE_THREADPOOLS is not read.
    explicit clTransformS(bool bUsePool);
    // Stops the pool when there is one.
    ~clTransformS() override;

    // X[k] = sum x[j] e^(+2 pi i jk/N) over N = lLength / 2 points, in place,
    // natural order; the backward pass uses e^(-2 pi i jk/N). Needs
    // lTableLen >= lLength / 4. Pool errors pass through unchanged.
    void ComplexForwardPass(int32_t lLength, float *fpData, const int32_t *piIndex, int32_t lTableLen,
                            const float *fpTable);
    void ComplexForwardPass(int32_t lLength, double *dpData, const int32_t *piIndex, int32_t lTableLen,
                            const double *dpTable);
    void ComplexBackwardPass(int32_t lLength, float *fpData, const int32_t *piIndex, int32_t lTableLen,
                             const float *fpTable);
    void ComplexBackwardPass(int32_t lLength, double *dpData, const int32_t *piIndex, int32_t lTableLen,
                             const double *dpTable);

    // The entries. Each grows the tables first when a longer transform asks
    // for it (index words 0 and 1 cleared before the first call, then left as
    // earlier calls wrote them); lDirection >= 0 is the plus transform.
    // ComplexTransform: X[k] = sum x[j] e^(+-2 pi i jk/N), N = lLength / 2,
    // natural order; tables of lLength / 4 twiddles.
    void ComplexTransform(int32_t lLength, int32_t lDirection, float *fpData, int32_t *piIndex, float *fpTable);
    void ComplexTransform(int32_t lLength, int32_t lDirection, double *dpData, int32_t *piIndex, double *dpTable);
    // RealTransform, forward: lLength samples to the packed spectrum a[0] = R[0],
    // a[1] = R[n/2], a[2k] = R[k], a[2k+1] = I[k] with R + iI = sum x[j]
    // e^(+2 pi i jk/n); inverse: packed spectrum to n/2 times the samples.
    // Tables of lLength / 2 entries.
    void RealTransform(int32_t lLength, int32_t lDirection, float *fpData, int32_t *piIndex, float *fpTable);
    void RealTransform(int32_t lLength, int32_t lDirection, double *dpData, int32_t *piIndex, double *dpTable);
    // CosineTransform: lDirection < 0 gives C[k] = sum a[j] cos(pi (j + 1/2) k / n),
    // lDirection >= 0 gives C[k] = sum a[j] cos(pi j (k + 1/2) / n); tables of
    // 5 lLength / 4 entries.
    void CosineTransform(int32_t lLength, int32_t lDirection, float *fpData, int32_t *piIndex, float *fpTable);
    void CosineTransform(int32_t lLength, int32_t lDirection, double *dpData, int32_t *piIndex, double *dpTable);

    // Writes index words 0 (lTableLen) and 1 (1), the bit-reversal words and
    // lTableLen twiddle entries: enough for complex passes up to 4 lTableLen
    // reals. The index table needs 2 + 2^floor(log2(4 lTableLen) / 2) words.
    static void MakeTwiddleTable(int32_t lTableLen, int32_t *piIndex, float *fpTable);
    static void MakeTwiddleTable(int32_t lTableLen, int32_t *piIndex, double *dpTable);
    static void MakeTwiddleTable(int32_t lTableLen, int32_t *piIndex, long double *ldpTable);
    // Writes index word 1 (lCount) and the cosine table of lCount entries at
    // pTable (the twiddle table advanced by index word 0).
    static void MakeCosineTable(int32_t lCount, int32_t *piIndex, float *fpTable);
    static void MakeCosineTable(int32_t lCount, int32_t *piIndex, double *dpTable);
    static void MakeCosineTable(int32_t lCount, int32_t *piIndex, long double *ldpTable);

    // The first radix-4 stage of a pass over lLength >= 64 reals, pBlock the
    // table block w + nw - lLength / 4; the backward form conjugates the data first.
    static void FirstStageForward(int32_t lLength, float *fpData, const float *fpBlock);
    static void FirstStageForward(int32_t lLength, double *dpData, const double *dpBlock);
    static void FirstStageBackward(int32_t lLength, float *fpData, const float *fpBlock);
    static void FirstStageBackward(int32_t lLength, double *dpData, const double *dpBlock);

    // Moves point p to the point whose index is p with its log2(lLength / 2)
    // bits reversed (lLength >= 64); the Conj form also negates every
    // imaginary part once.
    static void BitReverse(int32_t lLength, const int32_t *piIndex, float *fpData);
    static void BitReverse(int32_t lLength, const int32_t *piIndex, double *dpData);
    static void BitReverseConj(int32_t lLength, const int32_t *piIndex, float *fpData);
    static void BitReverseConj(int32_t lLength, const int32_t *piIndex, double *dpData);

    // Split steps over lLength >= 16 reals: first form on the block
    // w + nw - lLength / 2, second form on w + nw - lLength.
    static void MiddleStage1(int32_t lLength, float *fpData, const float *fpBlock);
    static void MiddleStage1(int32_t lLength, double *dpData, const double *dpBlock);
    static void MiddleStage2(int32_t lLength, float *fpData, const float *fpBlock);
    static void MiddleStage2(int32_t lLength, double *dpData, const double *dpBlock);
    // Finishes a block of 512 (else 256) reals whose top split step is done;
    // quarter 3 takes the first form when lFirstFormLast is non-zero.
    static void LeafTransform(int32_t lLength, int32_t lFirstFormLast, float *fpData, int32_t lTableLen,
                              const float *fpTable);
    static void LeafTransform(int32_t lLength, int32_t lFirstFormLast, double *dpData, int32_t lTableLen,
                              const double *dpTable);
    // 16-point first form (block w + nw - 8) and second form (w + nw - 32),
    // 8-point first and second form (w + nw - 8), results in bit-reversed order.
    static void Butterfly16A(float *fpData, const float *fpBlock);
    static void Butterfly16A(double *dpData, const double *dpBlock);
    static void Butterfly16B(float *fpData, const float *fpBlock);
    static void Butterfly16B(double *dpData, const double *dpBlock);
    static void Butterfly8A(float *fpData, const float *fpBlock);
    static void Butterfly8A(double *dpData, const double *dpBlock);
    static void Butterfly8B(float *fpData, const float *fpBlock);
    static void Butterfly8B(double *dpData, const double *dpBlock);

protected:
    // Each worker flushes denormals and, when PoolMask holds processors, pins
    // itself; a refused pinning is printed to stderr and the worker runs on.
    void ThreadPoolInitThread(int32_t lIndex) override;
    // Runs the job's schedule on its part: the second kind when lIndex is the
    // job's lSecondKind, the first kind otherwise.
    void ThreadPoolJob(int32_t lIndex, void *vpArg) override;

    // Runs the recursive stages of a pass over lLength reals: split into jobs
    // above lSplitAbove (four jobs above lFourAbove), else on this thread.
    template <class T>
    void RecursiveStages(int32_t lLength, T *pData, int32_t lTableLen, const T *pTable, int32_t lSplitAbove,
                         int32_t lFourAbove);
    // The whole pass, with the split limits of its element type.
    template <class T>
    void ComplexPass(bool bForward, int32_t lLength, T *pData, const int32_t *piIndex, int32_t lTableLen,
                     const T *pTable, int32_t lSplitAbove, int32_t lFourAbove);

    // The real-transform entry over any element type; the extended passes
    // split above 65,536 reals (four jobs above 262,144).
    template <class T>
    void RealEntry(int32_t lLength, int32_t lDirection, T *pData, int32_t *piIndex, T *pTable);
    // A complex pass with the split limits of T.
    template <class T>
    void RunPass(bool bForward, int32_t lLength, T *pData, const int32_t *piIndex, int32_t lTableLen,
                 const T *pTable);

    bool bThreadPool;
    ProcessorMask PoolMask;

private:
    void StartPool();
};
