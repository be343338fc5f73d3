/*
 * Raises a sample rate by stepping a fractional position through the input and evaluating a
 * four-point curve at each step. SetType stores one curve function per precision, SetRatio turns
 * the ratio into a step, and Process hands the matching stream and function to Run. Run shifts
 * each input sample into a four-sample history and emits outputs until the position reaches 1. The
 * curves span s[1] to s[2], so output trails the newest input, s[3], by one sample. History and
 * position persist between calls until Reset.
 */
#include "dsp/resample/clInterpolator.h"

#include <cmath>

namespace
{

// A position this close to 1 counts as 1: the accumulated steps of a ratio
// whose step is not exact in binary (6, 160/147, ...) then end each cycle on
// the input sample, and the output count stays that of exact arithmetic.
constexpr double kPositionSnap = 1e-9;

}  // namespace

// Stateless curve functions with one shared signature, so that any of them fits the Evaluator
// pointer; settings are read through the interpolator passed in.
template <class T>
struct clInterpolatorCurves
{
    static T Pi();

    static T Linear(const clInterpolator &, const T *s, T x) { return (T(1) - x) * s[1] + x * s[2]; }

    static T Cosine(const clInterpolator &, const T *s, T x)
    {
        // Replaces the straight weight with one that is flat at both ends: x = 0.25 gives mu of
        // about 0.146, while 0 and 1 map to themselves.
        const T mu = (T(1) - std::cos(Pi() * x)) / T(2);
        return (T(1) - mu) * s[1] + mu * s[2];
    }

    static T Cubic(const clInterpolator &, const T *s, T x)
    {
        // The coefficients make the curve meet s[1] at 0 and s[2] at 1, with slopes s[2] - s[0]
        // and s[3] - s[1] there. The next segment starts with the slope this one ends on, so the
        // joins have no corner.
        const T a0 = s[3] - s[2] - s[0] + s[1];
        const T a1 = s[0] - s[1] - a0;
        const T a2 = s[2] - s[0];
        return ((a0 * x + a1) * x + a2) * x + s[1];
    }

    static T Hermite(const clInterpolator &ip, const T *s, T x)
    {
        const T tension = Tension(ip);
        const T bias = Bias(ip);
        // m0 and m1 are the slopes at s[1] and s[2]. With tension and bias 0, m0 is (s[2] - s[0])
        // / 2; tension 1 makes both slopes zero, and bias 1 uses only the difference before the
        // point.
        const T m0 = ((s[1] - s[0]) * (T(1) + bias) + (s[2] - s[1]) * (T(1) - bias)) * (T(1) - tension) / T(2);
        const T m1 = ((s[2] - s[1]) * (T(1) + bias) + (s[3] - s[2]) * (T(1) - bias)) * (T(1) - tension) / T(2);
        const T x2 = x * x;
        const T x3 = x2 * x;
        return (T(2) * x3 - T(3) * x2 + T(1)) * s[1] + (x3 - T(2) * x2 + x) * m0 + (x3 - x2) * m1 +
               (T(-2) * x3 + T(3) * x2) * s[2];
    }

    // The uniform quadratic B-spline: below the half position the segment
    // of (s0, s1, s2), from it the segment of (s1, s2, s3), so the curve is
    // continuous within and across input samples.
    static T QuadraticSpline(const clInterpolator &, const T *s, T x)
    {
        // This curve smooths and does not pass through the samples: x = 0 yields 0.125 s[0] + 0.75
        // s[1] + 0.125 s[2]. At 0.5 both segments give the mean of s[1] and s[2], so switching
        // there causes no jump.
        const T *p = (x < T(0.5)) ? s : s + 1;
        const T t = (x < T(0.5)) ? x + T(0.5) : x - T(0.5);
        const T u = T(1) - t;
        return (u * u * p[0] + t * t * p[2]) / T(2) + (t + T(0.5) - t * t) * p[1];
    }

    static T Tension(const clInterpolator &ip);
    static T Bias(const clInterpolator &ip);

    static clInterpolator::Evaluator<T> ForType(int32_t lType)
    {
        switch (InterpolatorType(lType))
        {
        case InterpolatorType::Linear:
            return &Linear;
        case InterpolatorType::Cosine:
            return &Cosine;
        case InterpolatorType::Cubic:
            return &Cubic;
        case InterpolatorType::Hermite:
            return &Hermite;
        case InterpolatorType::QuadraticSpline:
            return &QuadraticSpline;
        }
        // SetType relies on this null to reject an unknown number.
        return nullptr;
    }
};

// These specializations must stay ahead of SetType, whose use of ForType instantiates the curves
// that call them.
template <>
float clInterpolatorCurves<float>::Pi() { return float(M_PI); }
template <>
double clInterpolatorCurves<double>::Pi() { return M_PI; }
template <>
float clInterpolatorCurves<float>::Tension(const clInterpolator &ip) { return ip.fTension; }
template <>
double clInterpolatorCurves<double>::Tension(const clInterpolator &ip) { return ip.dTension; }
template <>
float clInterpolatorCurves<float>::Bias(const clInterpolator &ip) { return ip.fBias; }
template <>
double clInterpolatorCurves<double>::Bias(const clInterpolator &ip) { return ip.dBias; }

clInterpolator::clInterpolator()
{
    SetType(int32_t(InterpolatorType::Linear));
    SetTensionBias(0.0, 0.0);
    SetRatio(1.0);
    Reset();
}

void clInterpolator::Initialize(int32_t lNewType, double dNewRatio)
{
    SetType(lNewType);
    // Shape settings return to 0 here, so a caller wanting other values sets them after
    // Initialize, as CopyFrom does.
    SetTensionBias(0.0, 0.0);
    SetRatio(dNewRatio);
    Reset();
}

void clInterpolator::SetType(int32_t lNewType)
{
    Evaluator<float> pF = clInterpolatorCurves<float>::ForType(lNewType);
    Evaluator<double> pD = clInterpolatorCurves<double>::ForType(lNewType);
    // Checked before anything is stored, so both pointers and lType change together or not at all.
    if (pF == nullptr || pD == nullptr)
        throw clXInterpolator("clInterpolator::SetType(): unknown type");
    pEvalF = pF;
    pEvalD = pD;
    lType = lNewType;
}

void clInterpolator::SetRatio(double dNewRatio)
{
    // The negated comparison also rejects NaN. An infinite ratio would give a step of 0, and the
    // loop in Run would never reach 1.
    if (!(dNewRatio >= 1.0) || !std::isfinite(dNewRatio))
        throw clXInterpolator("clInterpolator::SetRatio(): incorrect ratio");
    dRatio = dNewRatio;
    dStep = 1.0 / dNewRatio;
}

void clInterpolator::SetTensionBias(double dNewTension, double dNewBias)
{
    dTension = dNewTension;
    fTension = float(dNewTension);
    dBias = dNewBias;
    fBias = float(dNewBias);
}

void clInterpolator::Reset()
{
    StreamF = Stream<float>();
    StreamD = Stream<double>();
}

void clInterpolator::CopyFrom(const clInterpolator &other)
{
    // Initialize also resets, so the copy starts with silent streams and does not continue the
    // other object's signal.
    Initialize(other.lType, other.dRatio);
    SetTensionBias(other.dTension, other.dBias);
}

template <class T>
int32_t clInterpolator::Run(Stream<T> &stream, Evaluator<T> pEval, T *tpDst, int32_t lDstLen,
                            const T *tpSrc, int32_t lSrcLen)
{
    if (lSrcLen <= 0)
        return 0;
    // Compared in double so that a large product cannot overflow an integer. With ratio 2.5, three
    // inputs need ceil(7.5) = 8 places, and from position 0 they yield 3, 2 and 3 outputs.
    if (double(lDstLen) < std::ceil(double(lSrcLen) * dRatio))
        throw clXInterpolator("clInterpolator::Process(): destination too short");
    T *s = stream.History;
    double dPos = stream.dPosition;
    int32_t lOut = 0;
    for (int32_t i = 0; i < lSrcLen; i++)
    {
        s[0] = s[1];
        s[1] = s[2];
        s[2] = s[3];
        s[3] = tpSrc[i];
        do
        {
            dPos += dStep;
            // With ratio 6, six steps of 1/6 add up to just under 1, and without the snap that
            // input would give a seventh output. Setting exactly 1 also leaves exactly 0 after the
            // subtraction, so the error does not build up over cycles.
            if (std::fabs(dPos - 1.0) < kPositionSnap)
                dPos = 1.0;
            if (lOut >= lDstLen)
            {
                stream.dPosition = dPos;
                throw clXInterpolator("clInterpolator::Process(): BUG: lResLen > lDestLen");
            }
            tpDst[lOut++] = pEval(*this, s, T(dPos));
        } while (dPos < 1.0);
        // The remainder carries over to the next input, which keeps the output spacing even across
        // inputs.
        dPos -= 1.0;
    }
    // The history was updated in place through s, so only the position needs writing back.
    // Splitting the input over several calls therefore gives the same output as one call.
    stream.dPosition = dPos;
    return lOut;
}

int32_t clInterpolator::Process(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcLen)
{
    return Run(StreamD, pEvalD, dpDst, lDstLen, dpSrc, lSrcLen);
}

int32_t clInterpolator::Process(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcLen)
{
    return Run(StreamF, pEvalF, fpDst, lDstLen, fpSrc, lSrcLen);
}
