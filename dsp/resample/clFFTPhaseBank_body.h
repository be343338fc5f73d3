// The phase bank's pair spectra, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace).

#include "dsp/resample/clFFTPhaseBank_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

template <class C>
void CombinePairT(C *__restrict spSum, const C *__restrict spZ, const C *__restrict spG, const C *__restrict spH,
                  int32_t lHalf, bool bFirst)
{
    const C *__restrict spW = spZ + 2 * lHalf;  // Z[N - k] at spW[-k]
    {
        const C z = spZ[0], g = spG[0], h = spH[0];
        const auto tR = z.R * g.R - z.I * g.I + z.R * h.R + z.I * h.I;
        const auto tI = z.R * g.I + z.I * g.R + z.R * h.I - z.I * h.R;
        spSum[0].R = bFirst ? tR : spSum[0].R + tR;
        spSum[0].I = bFirst ? tI : spSum[0].I + tI;
    }
    if (bFirst)
        for (int32_t k = 1; k <= lHalf; k++)
        {
            const C z = spZ[k], w = spW[-k], g = spG[k], h = spH[k];
            spSum[k].R = z.R * g.R - z.I * g.I + w.R * h.R + w.I * h.I;
            spSum[k].I = z.R * g.I + z.I * g.R + w.R * h.I - w.I * h.R;
        }
    else
        for (int32_t k = 1; k <= lHalf; k++)
        {
            const C z = spZ[k], w = spW[-k], g = spG[k], h = spH[k];
            spSum[k].R += z.R * g.R - z.I * g.I + w.R * h.R + w.I * h.I;
            spSum[k].I += z.R * g.I + z.I * g.R + w.R * h.I - w.I * h.R;
        }
}

template <class C>
void SpreadPairT(C *__restrict spW, const C *__restrict spX, const C *__restrict spE, const C *__restrict spF,
                 int32_t lHalf)
{
    for (int32_t k = 0; k <= lHalf; k++)
    {
        const C x = spX[k], e = spE[k];
        spW[k].R = x.R * e.R - x.I * e.I;
        spW[k].I = x.R * e.I + x.I * e.R;
    }
    C *__restrict spMirror = spW + 2 * lHalf;
    for (int32_t k = 1; k < lHalf; k++)
    {
        const C x = spX[k], f = spF[k];
        spMirror[-k].R = x.R * f.R + x.I * f.I;
        spMirror[-k].I = x.R * f.I - x.I * f.R;
    }
}

}  // namespace

void CombinePair(CplxD *spSum, const CplxD *spZ, const CplxD *spG, const CplxD *spH, int32_t lHalf, bool bFirst)
{
    CombinePairT(spSum, spZ, spG, spH, lHalf, bFirst);
}

void CombinePair(CplxF *spSum, const CplxF *spZ, const CplxF *spG, const CplxF *spH, int32_t lHalf, bool bFirst)
{
    CombinePairT(spSum, spZ, spG, spH, lHalf, bFirst);
}

void SpreadPair(CplxD *spW, const CplxD *spX, const CplxD *spE, const CplxD *spF, int32_t lHalf)
{
    SpreadPairT(spW, spX, spE, spF, lHalf);
}

void SpreadPair(CplxF *spW, const CplxF *spX, const CplxF *spE, const CplxF *spF, int32_t lHalf)
{
    SpreadPairT(spW, spX, spE, spF, lHalf);
}

}  // namespace DSP_LEVEL_NS
