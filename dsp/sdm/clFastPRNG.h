// Fast pseudo-random generators of the signal path: clFastPRNG (KISS) feeds
// the dithers, the bit packer of the delta-sigma modulator and the pink-noise
// source; clFastPRNG2 (xorshift128+ seeded through RC4) feeds the modulator
// steps. Neither allocates, locks or throws; each belongs to one user thread.
#pragma once

#include <cstdint>

#include "dsp/sdm/clKissStep.h"

class clFastPRNG
{
public:
    // Seeded from the calendar time in seconds: generators made within the
    // same second give the same sequence.
    clFastPRNG();
    virtual ~clFastPRNG() = default;

    // Restarts the sequence of uiSeed; one seed always gives one sequence.
    void Seed(uint32_t uiSeed);

    // The next KISS output (inlined at every optimisation level: the warm-up
    // loops draw one per sample).
    [[gnu::always_inline]] uint32_t NextU32() { return KissStep(State); }
    // The next output K as K * FullScale - 1, in [-1, 1].
    [[gnu::always_inline]] double NextDouble() { return double(NextU32()) * FullScale - 1.0; }

    // One step per element, in array order: a fill of n leaves the generator
    // where n NextU32 calls would. Counts of 0 or less do nothing.
    // K * FullScale - 1 in [-1, 1] (the values of NextDouble).
    void FillUniform(double *dpDst, int32_t lCount);
    // float(K) * 2^-31 - 1 in single precision, in [-1, 1].
    void FillUniform(float *fpDst, int32_t lCount);
    // K * HalfScale - 0.5, in [-0.5, 0.5].
    void FillUniformHalf(double *dpDst, int32_t lCount);

    // The doubles nearest 2 / (2^32 - 1) and 1 / (2^32 - 1).
    static constexpr double FullScale = 2.0 / 4294967295.0;
    static constexpr double HalfScale = 1.0 / 4294967295.0;

protected:
    clKissState State;
};

class clFastPRNG2
{
public:
    // Seeded from a clock-seeded KISS sequence (see Seed).
    clFastPRNG2();
    // Clears the RC4 table and indices; the state words stay.
    virtual ~clFastPRNG2();

    // The xorshift128+ state from an RC4 key stream (1024 bytes dropped)
    // keyed with 256 bytes of the KISS sequence of clFastPRNG::Seed(uiSeed).
    void Seed(uint32_t uiSeed);

    // One xorshift128+ step (shifts 23, 17, 26): the sum's top 54 bits as a
    // signed R, returned as (R + 0.5) * 2^-53, symmetric about 0 and never 0;
    // exactly -1 or +1 only for the two extreme R. This is the modulator's
    // NextRandom step.
    double NextRandom()
    {
        clState State{S0, S1};
        const double dValue = State.NextRandom();
        S0 = State.S0;
        S1 = State.S1;
        return dValue;
    }

    // The position in the sequence, which steps on its own as well; SetState
    // goes back to it.
    struct clState
    {
        uint64_t S0, S1;

        double NextRandom()
        {
            uint64_t uiA = S0;
            const uint64_t uiB = S1;
            S0 = uiB;
            uiA ^= uiA << 23;
            S1 = uiA ^ uiB ^ (uiA >> 17) ^ (uiB >> 26);
            const int64_t iR = int64_t(S1 + uiB) >> 10;
            return (double(iR) + 0.5) * 0x1p-53;
        }
    };
    clState GetState() const { return {S0, S1}; }
    void SetState(const clState &State)
    {
        S0 = State.S0;
        S1 = State.S1;
    }

protected:
    // The 16 state bytes in little-endian order: bytes 0-7 are S0.
    uint64_t S0 = 0;
    uint64_t S1 = 0;
    uint8_t Table[256] = {};
    uint8_t I = 0;
    uint8_t J = 0;

private:
    // RC4 keyed with 64 outputs of Kiss, little-endian, then the state bytes.
    void SeedFrom(clFastPRNG &Kiss);
};
