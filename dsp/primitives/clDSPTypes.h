// Element types of the DSP operations. Complex values hold the real part
// first and the imaginary part after it, with no gap, so arrays of them
// interleave the parts. The extended type is the x87 80-bit value (64-bit
// significand), one per 16-byte slot.
#pragma once

#include <cfloat>
#include <cstdint>

static_assert(sizeof(long double) == 16 && LDBL_MANT_DIG == 64,
              "long double must be the x87 80-bit type in a 16-byte slot");

struct CplxF
{
    float R;
    float I;
};

struct CplxD
{
    double R;
    double I;
};

struct CplxLD
{
    long double R;
    long double I;
};

static_assert(sizeof(CplxF) == 8 && sizeof(CplxD) == 16 && sizeof(CplxLD) == 32);
