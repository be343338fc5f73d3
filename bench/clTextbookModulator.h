// The textbook delta-sigma loop the modulator benchmarks compare against:
// a scalar double loop of integrators with a kind's bank-0 gains and
// resonators and a sign quantiser, one bit a byte packed MSB first, no
// dither, limiter or stability check.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "dsp/sdm/clDeltaSigmaModulator.h"

// The textbook loop of order N: integrators s1 .. sN, each fed by the one
// before it times its gain (g1 = 1, s0 the scaled input minus the output),
// a resonator from s3, s5 and s7 back into s2, s4 and s6, and the sign of
// the input plus all integrators as the output bit.
class clTextbookModulator
{
public:
    clTextbookModulator(const clSDMLoopParams &P, int iOrder) : P(P), iOrder(iOrder) {}

    void Process(uint8_t *ucpDst, const double *dpSrc, int32_t lLength)
    {
        for (int32_t i = 0; i < lLength; i++)
        {
            const double dX = P.dScale * dpSrc[i];
            double dNew[8] = {};
            double dSum = dX;
            for (int j = 1; j <= iOrder; j++)
            {
                const double dGain = j == 1 ? 1.0 : P.dGain[0][j];
                dNew[j] = dGain * dS[j - 1] + dS[j];
                if (j % 2 == 0)
                    dNew[j] += dRes[j / 2 - 1];
                dSum += dNew[j];
            }
            for (int j = 1; j <= iOrder; j++)
                dS[j] = dNew[j];
            for (int j = 3; j <= iOrder; j += 2)
                dRes[j / 2 - 1] = P.dRes[j / 2 - 1] * dNew[j];
            const double dOut = dSum >= 0.0 ? 1.0 : -1.0;
            dS[0] = dX - dOut;
            ucByte = uint8_t((ucByte << 1) | (dOut > 0.0 ? 1 : 0));
            if (++iBits == 8)
            {
                *ucpDst++ = ucByte;
                iBits = 0;
            }
        }
    }

    // True while every state is finite and below 1e6.
    bool Bounded() const
    {
        return std::all_of(std::begin(dS), std::end(dS), [](double d) { return std::abs(d) < 1e6; });
    }

private:
    clSDMLoopParams P;
    int iOrder;
    double dS[8] = {};
    double dRes[3] = {};
    uint8_t ucByte = 0;
    int iBits = 0;
};

// The loop order of a kind: 7 or 5.
inline int Order(uint32_t uiKind)
{
    const bool bSeventh = uiKind == 2 || uiKind == 4 || uiKind == 6 || uiKind == 7 ||
                          uiKind == 8 || uiKind == 11 || uiKind == 12 || uiKind == 14 ||
                          uiKind == 16 || uiKind == 18;
    return bSeventh ? 7 : 5;
}
