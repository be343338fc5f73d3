// The filter interface of a matrix pipeline: each plug-in filters the
// pipeline's block of doubles in place, once per block, in list order. A
// plug-in is configured by its subclass's constructor; until then Process and
// Reset do nothing, so an unconfigured plug-in passes audio unchanged.
//
// Parameters come from a spec name:key=value;key=value. The text behind the
// first ':' is split at runs of ';', each piece at runs of '='; one part is a
// key with an empty value, two a key and its value, any other count is
// ignored; a later key replaces an earlier one. Keys are case-sensitive and
// nothing is trimmed. A malformed spec never throws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/clString.h"

class clMatrixPlugin
{
public:
    // Logs "\tInitializing plugin \"<strSpec>\" for sampling rate N"
    // ("convolution" for an empty string) and parses strSpec into the
    // parameters.
    clMatrixPlugin(uint32_t uSampleRate, const clString &strSpec);
    // No parameters, no log line.
    clMatrixPlugin();
    clMatrixPlugin(const clMatrixPlugin &) = delete;
    clMatrixPlugin &operator=(const clMatrixPlugin &) = delete;
    virtual ~clMatrixPlugin();

    // Filters uCount samples of dpBuffer in place; any count.
    virtual void Process(double *dpBuffer, uint32_t uCount) = 0;
    // Clears the filter history: the next block starts from silence.
    virtual void Reset() = 0;
    // How many of this plug-in's filters run on the GPU.
    virtual int GetOffloadCount();

    bool IsInitialized() const { return bInitialized; }
    const std::map<clString, clString> &GetParameters() const { return mapParameters; }

protected:
    // The value of strKey, null when the key is absent (a present key may
    // have an empty value).
    const clString *FindParameter(const char *cpKey) const;
    // Calls Fn(block, count) over the buffer in pieces the DSP calls' 32-bit
    // counts can take.
    template <class F>
    static void ForEachPiece(double *dpBuffer, uint32_t uCount, F Fn)
    {
        constexpr uint32_t uPiece = 1u << 30;
        for (; uCount > uPiece; uCount -= uPiece, dpBuffer += uPiece)
            Fn(dpBuffer, static_cast<int32_t>(uPiece));
        Fn(dpBuffer, static_cast<int32_t>(uCount));
    }

    bool bInitialized = false;

private:
    void ParseSpec(const clString &strSpec);

    std::map<clString, clString> mapParameters;
};

// A pipeline's plug-ins, run in order.
using clMatrixPluginList = std::vector<std::shared_ptr<clMatrixPlugin>>;
