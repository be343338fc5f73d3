// The least-squares fit of a sin + b cos + c at one frequency to a run of
// samples: the tone's amplitude and phase, what is left at every sample and
// its RMS.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

struct ToneFit
{
    double dAmplitude;
    double dResidualRms;
    std::vector<double> vecResidual;  // one value per sample fitted
    double dPhase;                    // of A sin(2 pi f i / rate + phase), radians
};

// The fit over sizeCount values of dpX at dFrequency Hz, sampled at dRate.
inline ToneFit FitTone(const double *dpX, size_t sizeCount, double dFrequency, double dRate)
{
    double dM[3][3] = {}, dV[3] = {};
    std::vector<std::array<double, 3>> vecBasis(sizeCount);
    for (size_t i = 0; i < sizeCount; i++)
    {
        const double dPhase = 2.0 * M_PI * dFrequency * double(i) / dRate;
        vecBasis[i] = {std::sin(dPhase), std::cos(dPhase), 1.0};
        for (int r = 0; r < 3; r++)
        {
            dV[r] += vecBasis[i][size_t(r)] * dpX[i];
            for (int c = 0; c < 3; c++)
                dM[r][c] += vecBasis[i][size_t(r)] * vecBasis[i][size_t(c)];
        }
    }
    // Gauss elimination of the 3 x 3 normal equations.
    for (int k = 0; k < 3; k++)
        for (int r = k + 1; r < 3; r++)
        {
            const double dF = dM[r][k] / dM[k][k];
            for (int c = k; c < 3; c++)
                dM[r][c] -= dF * dM[k][c];
            dV[r] -= dF * dV[k];
        }
    double dX[3];
    for (int k = 2; k >= 0; k--)
    {
        double dSum = dV[k];
        for (int c = k + 1; c < 3; c++)
            dSum -= dM[k][c] * dX[c];
        dX[k] = dSum / dM[k][k];
    }
    ToneFit Fit{std::hypot(dX[0], dX[1]), 0.0, std::vector<double>(sizeCount), std::atan2(dX[1], dX[0])};
    double dResidual = 0.0;
    for (size_t i = 0; i < sizeCount; i++)
    {
        Fit.vecResidual[i] = dpX[i] - (dX[0] * vecBasis[i][0] + dX[1] * vecBasis[i][1] + dX[2]);
        dResidual += Fit.vecResidual[i] * Fit.vecResidual[i];
    }
    Fit.dResidualRms = std::sqrt(dResidual / double(sizeCount));
    return Fit;
}
