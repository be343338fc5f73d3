// Measurements of a recorded sine tone between its first and last audible
// samples: its length, its frequency from the zero crossings, its level,
// the 10 ms window whose level departs most from it (a gap or a click
// shows there), and the residual of one sine fitted to the whole (a phase
// jump, a lost or repeated sample shows there).
#pragma once

#include "tests/engine/ToneFit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

struct RecordedTone
{
    double dSeconds = 0.0;
    // From the first to the last sample above half the tone's peak: a
    // filter's ringing at the edges, far below it, does not count.
    double dLoudSeconds = 0.0;
    double dFrequency = 0.0;
    double dLevelDb = -400.0;      // RMS x sqrt(2), dBFS
    double dWorstWindowDb = 400.0; // largest departure of a window's level from dLevelDb
    double dWorstWindowAt = 0.0;   // its start, seconds from the tone's start
    double dResidualDb = 0.0;      // fit residual RMS relative to the amplitude
};

// The tone in vecX (sampled at dRate), expected near dHz; the first and
// last dEdgeSeconds of it (the ramps at start and stop) are left out of the
// window and fit measures.
inline RecordedTone MeasureTone(const std::vector<float> &vecX, double dRate, double dHz, double dEdgeSeconds = 0.1)
{
    RecordedTone Tone;
    const auto IsAudible = [](float f) { return std::fabs(f) > 1e-3f; };
    const auto itFirst = std::find_if(vecX.begin(), vecX.end(), IsAudible);
    if (itFirst == vecX.end())
        return Tone;
    const auto itLast = std::find_if(vecX.rbegin(), vecX.rend(), IsAudible).base();
    const size_t sizeFirst = size_t(itFirst - vecX.begin());
    const size_t sizeCount = size_t(itLast - itFirst);
    Tone.dSeconds = double(sizeCount) / dRate;
    float fPeak = 0.0f;
    for (auto it = itFirst; it != itLast; ++it)
        fPeak = std::max(fPeak, std::fabs(*it));
    const auto IsLoud = [fPeak](float f) { return std::fabs(f) > 0.5f * fPeak; };
    const auto itFirstLoud = std::find_if(itFirst, itLast, IsLoud);
    const auto itLastLoud = std::find_if(std::make_reverse_iterator(itLast), std::make_reverse_iterator(itFirst), IsLoud).base();
    Tone.dLoudSeconds = double(itLastLoud - itFirstLoud) / dRate;

    const size_t sizeEdge = size_t(dEdgeSeconds * dRate);
    if (sizeCount < 2 * sizeEdge + size_t(dRate / 100))
        return Tone;
    const size_t sizeFrom = sizeFirst + sizeEdge;
    const size_t sizeSteady = sizeCount - 2 * sizeEdge;
    std::vector<double> vecSteady(vecX.begin() + std::ptrdiff_t(sizeFrom),
                                  vecX.begin() + std::ptrdiff_t(sizeFrom + sizeSteady));

    // Upward zero crossings, placed between their samples.
    double dFirstCross = -1.0, dLastCross = -1.0;
    size_t sizeCrossings = 0;
    double dSquares = 0.0;
    for (size_t i = 0; i < vecSteady.size(); ++i)
    {
        dSquares += vecSteady[i] * vecSteady[i];
        if (i > 0 && vecSteady[i - 1] < 0.0 && vecSteady[i] >= 0.0)
        {
            const double dAt = double(i - 1) + vecSteady[i - 1] / (vecSteady[i - 1] - vecSteady[i]);
            if (dFirstCross < 0.0)
                dFirstCross = dAt;
            dLastCross = dAt;
            ++sizeCrossings;
        }
    }
    if (sizeCrossings > 1)
        Tone.dFrequency = double(sizeCrossings - 1) * dRate / (dLastCross - dFirstCross);
    const double dAmplitude = std::sqrt(2.0 * dSquares / double(vecSteady.size()));
    Tone.dLevelDb = 20.0 * std::log10(dAmplitude);

    // 10 ms windows: a whole number of periods of a tone of 100 Hz steps.
    const size_t sizeWindow = size_t(dRate / 100);
    Tone.dWorstWindowDb = 0.0;
    for (size_t w = 0; w + sizeWindow <= vecSteady.size(); w += sizeWindow)
    {
        double dWindow = 0.0;
        for (size_t i = w; i < w + sizeWindow; ++i)
            dWindow += vecSteady[i] * vecSteady[i];
        const double dDb = 20.0 * std::log10(std::sqrt(2.0 * dWindow / double(sizeWindow)) + 1e-20);
        if (std::fabs(dDb - Tone.dLevelDb) > Tone.dWorstWindowDb)
        {
            Tone.dWorstWindowDb = std::fabs(dDb - Tone.dLevelDb);
            Tone.dWorstWindowAt = double(sizeEdge + w) / dRate;
        }
    }
    const ToneFit Fit = FitTone(vecSteady.data(), vecSteady.size(), dHz, dRate);
    Tone.dResidualDb = 20.0 * std::log10(Fit.dResidualRms / Fit.dAmplitude + 1e-20);
    return Tone;
}

// The measurements in a line, for the test's record.
inline std::string Describe(const RecordedTone &Tone)
{
    return std::to_string(Tone.dSeconds) + " s (loud " + std::to_string(Tone.dLoudSeconds) + " s), " + std::to_string(Tone.dFrequency) + " Hz, " +
           std::to_string(Tone.dLevelDb) + " dBFS, worst 10 ms window " + std::to_string(Tone.dWorstWindowDb) +
           " dB off, fit residual " + std::to_string(Tone.dResidualDb) + " dB";
}
