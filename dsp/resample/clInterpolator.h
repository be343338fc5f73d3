// clInterpolator: raises one channel's rate by any real ratio of at least 1,
// evaluating a four-point curve (linear, cosine, cubic, Hermite or quadratic
// spline) through the last four input samples at evenly advancing positions.
// The double and float streams share the settings but keep their own
// position and history. Errors throw clXInterpolator (code 0).
#pragma once

#include <cstdint>

#include "core/clException.h"

enum class InterpolatorType : int32_t
{
    Linear = 0,
    Cosine = 1,
    Cubic = 2,
    Hermite = 3,
    QuadraticSpline = 4
};

class clInterpolator
{
public:
    // Linear, ratio 1, tension and bias 0, both streams silent.
    clInterpolator();
    virtual ~clInterpolator() = default;

    // SetType, SetTensionBias(0, 0), SetRatio, then Reset.
    virtual void Initialize(int32_t lType, double dNewRatio);
    // Selects the curve; a type outside 0-4 throws "clInterpolator::SetType():
    // unknown type" and keeps the previous curve.
    virtual void SetType(int32_t lType);
    // Output rate / input rate; below 1 throws "clInterpolator::SetRatio():
    // incorrect ratio" and keeps the previous ratio. Position and history stay.
    virtual void SetRatio(double dNewRatio);
    // Hermite tension T and bias B.
    virtual void SetTensionBias(double dTension, double dBias);
    // Interpolates lSrcLen samples as the continuation of the stream and
    // returns the outputs written, at most ceil(lSrcLen * ratio). A dpDst
    // shorter than that throws "clInterpolator::Process(): destination too
    // short" before anything changes.
    virtual int32_t Process(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcLen);
    virtual int32_t Process(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcLen);
    // Both positions to 0, both histories to silence; the settings stay.
    virtual void Reset();
    // Initialize with other's type and ratio, then its tension and bias.
    virtual void CopyFrom(const clInterpolator &other);

    int32_t GetType() const { return lType; }

    // The curves at position dX of history s0 (oldest) .. s3 (newest).
    template <class T>
    using Evaluator = T (*)(const clInterpolator &, const T *, T);

private:
    template <class T>
    struct Stream
    {
        double dPosition = 0.0;
        T History[4] = {};
    };

    template <class T>
    int32_t Run(Stream<T> &stream, Evaluator<T> pEval, T *tpDst, int32_t lDstLen,
                const T *tpSrc, int32_t lSrcLen);

    int32_t lType = int32_t(InterpolatorType::Linear);
    float fTension = 0.0f;
    double dTension = 0.0;
    float fBias = 0.0f;
    double dBias = 0.0;
    double dRatio = 1.0;
    double dStep = 1.0;
    Stream<float> StreamF;
    Stream<double> StreamD;
    Evaluator<float> pEvalF = nullptr;
    Evaluator<double> pEvalD = nullptr;

    template <class T>
    friend struct clInterpolatorCurves;
};
