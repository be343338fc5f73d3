// The data path of the 2x/3x stages of the IIR and FIR families around the
// family's filter (the base tFamily): clStageInterpolator zero-stuffs,
// filters and scales when samples are put and queues the result;
// clStageDecimator queues what is put and filters when output is taken.
//
// tFamily provides lFactor, Reset(), Uninitialize(), FilterBlock (filters a
// block in place, history carried), FilterAndKeep (filters a gathered block
// and writes every factor-th output) and the method names of its messages.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/rebuffer/clReBuffer.h"

// lCount x lFactor as a 32-bit count; std::range_error "<cpMethod>: size
// overflow" when it does not fit.
inline int32_t StretchedCount(int32_t lCount, int32_t lFactor, const char *cpMethod)
{
    const int64_t llCount = int64_t(lCount) * int64_t(lFactor);
    if (llCount > INT32_MAX)
        throw std::range_error(std::string(cpMethod) + ": size overflow");
    return int32_t(llCount);
}

// The scratch block, vector DSP object and queue of a stage.
template <class tFamily>
class clStageQueue : public tFamily
{
public:
    // dspop_new() errors pass.
    clStageQueue() : VectorDSP(dspop_new()) {}

    // Filter history cleared and the queue emptied.
    void Reset() override
    {
        tFamily::Reset();
        Queue.Reset();
    }
    // Frees the scratch block and the filter; the queue keeps its content.
    void Uninitialize()
    {
        Scratch.Free();
        tFamily::Uninitialize();
    }

protected:
    double *ScratchOf(int32_t lCount)
    {
        return static_cast<double *>(Scratch.SetSize(int64_t(lCount) * int64_t(sizeof(double))));
    }

    clDSPAlloc Scratch;
    std::unique_ptr<clDSPOp> VectorDSP;
    clReBuffer Queue;
};

template <class tFamily>
class clStageInterpolator : public clStageQueue<tFamily>
{
public:
    // Zero-stuffs lCount samples by the factor, filters them, multiplies them
    // by the factor and queues the lCount x factor results. Nothing for
    // lCount < 1; std::range_error "<class>::Put(): size overflow" when the
    // stretched block would not fit 32 bits.
    void Put(const double *dpSrc, int32_t lCount)
    {
        if (lCount < 1)
            return;
        const int32_t lStretched = StretchedCount(lCount, this->lFactor, tFamily::cpInterpolatorPut);
        double *dpWork = this->ScratchOf(lStretched);
        this->VectorDSP->Interpolate(dpWork, dpSrc, this->lFactor, lCount);
        this->FilterBlock(dpWork, lStretched);
        this->VectorDSP->Mul(dpWork, double(this->lFactor), lStretched);
        this->Queue.PutDouble(dpWork, lStretched);
    }
    // Moves lCount queued samples to dpDst and returns true; false, nothing
    // taken, when fewer are queued or lCount < 1.
    bool Get(double *dpDst, int32_t lCount) { return lCount >= 1 && this->Queue.GetDouble(dpDst, lCount); }
};

template <class tFamily>
class clStageDecimator : public clStageQueue<tFamily>
{
public:
    // Queues lCount samples (nothing for lCount < 1).
    void Put(const double *dpSrc, int32_t lCount)
    {
        if (lCount >= 1)
            this->Queue.PutDouble(dpSrc, lCount);
    }
    // With lCount x factor samples queued: filters them, writes every
    // factor-th output (the first included) to dpDst and returns true. False,
    // nothing taken, when fewer are queued or lCount < 1; std::range_error
    // "<class>::Get(): size overflow" beyond 32 bits.
    bool Get(double *dpDst, int32_t lCount)
    {
        if (lCount < 1)
            return false;
        const int32_t lGathered = StretchedCount(lCount, this->lFactor, tFamily::cpDecimatorGet);
        double *dpWork = this->ScratchOf(lGathered);
        if (!this->Queue.GetDouble(dpWork, lGathered))
            return false;
        this->FilterAndKeep(dpDst, dpWork, lGathered, lCount, *this->VectorDSP);
        return true;
    }
};
