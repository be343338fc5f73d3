// Cases of the variant suite: windows, the tone generator, FIR and IIR
// set-up and filtering, and the transforms. The stateful families run short
// scenarios on a fresh object per call; every step's thrown text is recorded
// ("" when it returned), so the records of two variants line up.
#include "tests/dsp/primitives/DSPVariantHarness.h"

namespace dsp_variants
{

namespace
{

// Shared by every window case. The list runs from a negative and a zero count through the smallest
// odd and even windows to 25 and 33. A new length needs no other change, because Window sizes its
// buffer from each entry.
const std::vector<int32_t> WindowLengths = {-1, 0, 1, 2, 3, 4, 5, 8, 25, 33};

// One window generator over WindowLengths(), written over random contents.
template <class T>
void Window(clRunner &R, const std::string &strOp, const std::string &strArgs,
            const std::function<void(clDSPOp &, T *, int32_t)> &fn)
{
    // Each length becomes a case of its own, so a window called with one parameter set yields ten
    // records whose argument text ends in n=-1 to n=33.
    for (int32_t lCount : WindowLengths)
    {
        // The contents are drawn once, outside the case, so every run of it starts from the same
        // values. The clamp makes the buffer just the iGuard tail for n = -1 and n = 0; without
        // it, a negative count would reduce the size.
        const std::vector<T> Prior = Block<T>(R.Gen, clContent::Random, std::max(lCount, 0) + iGuard);
        R.Call(strOp, strArgs + " n=" + std::to_string(lCount), [=](clDSPOp &Op, clCall &Call) {
            // The captured Prior is const and has to stay as drawn, so the generator writes into a
            // copy.
            std::vector<T> v = Prior;
            Call.Args.push_back(lCount);
            // After a throw the case goes on, and the output below then shows what had been
            // written up to that point.
            Call.Guard("thrown", [&] { fn(Op, v.data(), lCount); });
            // The full buffer is recorded, not just n values. For n = 5 that is 5 + iGuard
            // entries, so a write past the window changes the record.
            Call.Output("dst", v.data(), static_cast<int64_t>(v.size()));
        });
    }
}

// Lists the window generators for one sample type. The lambdas adapt their differing parameter
// orders to the (Op, v, n) form that Window expects, and the type name in s keeps the double and
// float records apart.
template <class T>
void WindowOps(clRunner &R, const std::string &strType)
{
    const std::string s = " " + strType;
    Window<T>(R, "WinBartlett" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinBartlett(v, n); });
    // The parameter goes into the argument text, so the three alphas stay distinct, for example
    // "0.160000 n=8". The lambda captures tAlpha by value and does not depend on the loop
    // variable.
    for (T tAlpha : {T(0), T(0.16), T(-0.3)})
        Window<T>(R, "WinBlackman(v, n, alpha)" + s, std::to_string(tAlpha),
                  [=](clDSPOp &Op, T *v, int32_t n) { Op.WinBlackman(v, n, tAlpha); });
    // This is the overload without alpha. It has a record name of its own, so it cannot be
    // mistaken for one of the three explicit alphas above.
    Window<T>(R, "WinBlackman(v, n)" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinBlackman(v, n); });
    Window<T>(R, "WinNuttall" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinNuttall(v, n); });
    Window<T>(R, "WinBlackmanHarris" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinBlackmanHarris(v, n); });
    Window<T>(R, "WinBlackmanNuttall" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinBlackmanNuttall(v, n); });
    // Besides an ordinary ratio and zero, a NaN is passed. A NaN compares false with everything,
    // so range checks written as comparisons may let it through or stop it depending on how they
    // are phrased.
    for (T tRatio : {T(0.5), T(0), std::numeric_limits<T>::quiet_NaN()})
        Window<T>(R, "WinTukey" + s, std::to_string(tRatio),
                  [=](clDSPOp &Op, T *v, int32_t n) { Op.WinTukey(v, n, tRatio); });
    Window<T>(R, "WinHanning(v)" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinHanning(v, n); });
    // The source is a copy of the first n prior values, so source and destination start equal but
    // do not overlap. The clamp keeps the iterator range valid for n = -1, where Src is empty.
    Window<T>(R, "WinHanning(d, s)" + s, "", [](clDSPOp &Op, T *v, int32_t n) {
        std::vector<T> Src(v, v + std::max(n, 0));
        Op.WinHanning(v, Src.data(), n);
    });
    Window<T>(R, "WinBlackmanSym" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinBlackmanSym(v, n); });
    Window<T>(R, "WinExp" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinExp(v, T(1), n); });
    Window<T>(R, "WinFTNI" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinFTNI(v, n); });
    Window<T>(R, "WinFTSRS" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinFTSRS(v, n); });
    // Each flat-top window runs with its flag off and on. Only the argument text tells the two
    // apart, since the record name is the same.
    for (bool b : {false, true})
    {
        const std::string a = b ? "normalised" : "";
        Window<T>(R, "WinFlatTop144" + s, a, [=](clDSPOp &Op, T *v, int32_t n) { Op.WinFlatTop144(v, n, b); });
        Window<T>(R, "WinFlatTop169" + s, a, [=](clDSPOp &Op, T *v, int32_t n) { Op.WinFlatTop169(v, n, b); });
        Window<T>(R, "WinFlatTop196" + s, a, [=](clDSPOp &Op, T *v, int32_t n) { Op.WinFlatTop196(v, n, b); });
        Window<T>(R, "WinFlatTop223" + s, a, [=](clDSPOp &Op, T *v, int32_t n) { Op.WinFlatTop223(v, n, b); });
        Window<T>(R, "WinFlatTop248" + s, a, [=](clDSPOp &Op, T *v, int32_t n) { Op.WinFlatTop248(v, n, b); });
    }
    // The three terms add up to 1, and the last argument must equal the length of Coeffs.
    Window<T>(R, "WinCosineSum" + s, "", [](clDSPOp &Op, T *v, int32_t n) {
        const T Coeffs[] = {T(0.3), T(0.5), T(0.2)};
        Op.WinCosineSum(v, n, Coeffs, 3);
    });
    Window<T>(R, "WinHamming" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinHamming(v, n); });
    Window<T>(R, "WinHann" + s, "", [](clDSPOp &Op, T *v, int32_t n) { Op.WinHann(v, n); });
    for (T tBeta : {T(0), T(5), T(40)})
        Window<T>(R, "WinKaiser" + s, std::to_string(tBeta),
                  [=](clDSPOp &Op, T *v, int32_t n) { Op.WinKaiser(v, tBeta, n); });
    Window<T>(R, "WinKaiserDerived" + s, "4", [](clDSPOp &Op, T *v, int32_t n) { Op.WinKaiserDerived(v, T(4), n); });
    Window<T>(R, "WinKaiserBessel" + s, "2", [](clDSPOp &Op, T *v, int32_t n) { Op.WinKaiserBessel(v, T(2), n); });
    Window<T>(R, "WinCosine" + s, "0.5", [](clDSPOp &Op, T *v, int32_t n) { Op.WinCosine(v, T(0.5), n); });
    Window<T>(R, "WinDolphChebyshev" + s, "1e-3",
              [](clDSPOp &Op, T *v, int32_t n) { Op.WinDolphChebyshev(v, T(1e-3), n); });
    Window<T>(R, "WinGaussian" + s, "0.4", [](clDSPOp &Op, T *v, int32_t n) { Op.WinGaussian(v, T(0.4), n); });
    Window<T>(R, "WinGaussianConfined" + s, "0.1",
              [](clDSPOp &Op, T *v, int32_t n) { Op.WinGaussianConfined(v, T(0.1), n); });
}

template <class T>
void ToneOps(clRunner &R, const std::string &strType)
{
    // All blocks and samples of one frequency run on the same object, so anything the generator
    // carries from call to call shows in the later records. Reordering the steps changes what is
    // recorded.
    for (T tFreq : {T(0.5), T(0.1), T(0), T(0.999), T(0.25)})
        R.Call("SineGenerate, SineSample " + strType, "f=" + std::to_string(tFreq), [=](clDSPOp &Op, clCall &Call) {
            Call.Args.push_back(tFreq);
            // The empty and the negative block stand between real ones, so a disturbance they
            // cause would show in the 17 or the 8 values that follow.
            for (int32_t lCount : {5, 0, 17, -1, 8})
            {
                // Every entry starts as 7, which makes entries the generator did not write
                // recognisable, including the whole buffer for counts 0 and -1.
                std::vector<T> v(std::max(lCount, 0) + iGuard, T(7));
                Op.SineGenerate(v.data(), tFreq, lCount);
                Call.Output("block", v.data(), static_cast<int64_t>(v.size()));
            }
            // The single-sample form follows the blocks on the same object, which also covers the
            // change from one form to the other.
            for (int i = 0; i < 6; i++)
                Call.Result("sample", Op.SineSample(tFreq));
        });
}

// Records what the filter currently holds. FIRScenario calls it after set-up and again after
// release, and the design cases call it to see which taps a design loaded.
template <class T>
void RecordTaps(clDSPOp &Op, clCall &Call)
{
    const int32_t lTaps = Op.FIRGetLength();
    Call.Result("taps", lTaps);
    // The length is recorded even when there are no coefficients, but the array is read only
    // behind a non-null pointer. The cast converts no values, so T has to be the type the filter
    // was loaded with.
    if (Op.FIRGetCoeffs() != nullptr)
        Call.Output("coefficients", static_cast<const T *>(Op.FIRGetCoeffs()), lTaps);
}

// Blocks of several sizes through every FIR filter form, a reset, a release.
template <class T>
void FIRScenario(clDSPOp &Op, clCall &Call, const std::vector<T> &h, const std::vector<T> &x)
{
    Call.Input("h", h.data(), static_cast<int64_t>(h.size()));
    Call.Input("x", x.data(), static_cast<int64_t>(x.size()));
    // A throw from set-up is recorded and the scenario continues, so the later steps then show how
    // the filter forms act on whatever state is left.
    Call.Guard("set-up", [&] { Op.FIRAllocate(h.data(), static_cast<int32_t>(h.size())); });
    RecordTaps<T>(Op, Call);
    // One pass consumes x from the start: 7 + 1 + 64 + 3 + 20 = 95 values in blocks, 9 in place
    // and 3 single samples. So x needs at least 107 values; FIROps supplies 140.
    auto Blocks = [&](const char *cpWhen) {
        std::vector<T> y(x.size() + iGuard, T(3));
        size_t uPos = 0;
        for (int32_t lCount : {7, 0, -1, 1, 64, 3, 20})
        {
            // The marker -5 is recorded if the filter throws before it returns a count, so every
            // block leaves a "returned" entry.
            int32_t lDone = -5;
            Call.Guard(cpWhen, [&] { lDone = Op.FIRFilter(y.data() + uPos, x.data() + uPos, lCount); });
            Call.Result("returned", lDone);
            // Only positive counts move the position. The 0 and -1 blocks are therefore handed the
            // same place as the 1-sample block after them.
            uPos += std::max(lCount, 0);
        }
        // The in-place form overwrites its input, so it works on a copy of x[95] to x[103] and
        // leaves x intact for the next pass.
        std::vector<T> v(x.begin() + uPos, x.begin() + uPos + 9);
        // Here the result is recorded inside the guarded step, so a throw leaves no "returned"
        // entry, unlike in the block loop above.
        Call.Guard(cpWhen, [&] { Call.Result("returned", Op.FIRFilter(v.data(), 9)); });
        for (int i = 0; i < 3; i++)
            Call.Guard(cpWhen, [&] { Call.Result("sample", Op.FIRFilterSample(x[uPos + 9 + i])); });
        // Only the first 95 entries of y belong to the blocks. The rest should still read 3,
        // because the in-place and single-sample results are recorded separately.
        Call.Output("filtered", y.data(), static_cast<int64_t>(y.size()));
        Call.Output("in place", v.data(), static_cast<int64_t>(v.size()));
    };
    Blocks("filter");
    Call.Guard("reset", [&] { Op.FIRReset(); });
    // The same input is filtered again after the reset, so history left over from the first pass
    // would make this output differ from the "filter" records.
    Blocks("after reset");
    Call.Guard("release", [&] { Op.FIRFree(); });
    RecordTaps<T>(Op, Call);
    Blocks("after release");
}

template <class T>
void FIROps(clRunner &R, const std::string &strType)
{
    const std::vector<T> x = Block<T>(R.Gen, clContent::Random, 140);
    // Filtering on an object that was given no taps. The buffer has 12 entries for a block of 8,
    // so the last four show whether anything is written past the count.
    R.Call("FIRFilter " + strType, "no set-up", [=](clDSPOp &Op, clCall &Call) {
        std::vector<T> y(12, T(3));
        for (int32_t lCount : {8, 0})
            Call.Guard("filter", [&] { Call.Result("returned", Op.FIRFilter(y.data(), x.data(), lCount)); });
        Call.Guard("filter", [&] { Call.Result("sample", Op.FIRFilterSample(x[0])); });
        Call.Output("filtered", y.data(), 12);
    });
    // The range goes from a single tap to 200. The 200-tap filter is longer than the 107 samples
    // of a pass, so its history never fills with input in that case.
    for (int32_t lTaps : {2, 5, 31, 200, 1})
    {
        const std::vector<T> h = Block<T>(R.Gen, clContent::Random, lTaps);
        R.Call("FIRAllocate, FIRFilter, FIRFilterSample, FIRReset, FIRFree " + strType,
               std::to_string(lTaps) + " taps", [=](clDSPOp &Op, clCall &Call) { FIRScenario(Op, Call, h, x); });
    }
    // The forms kept portable run on the portable state of every variant.
    const std::vector<T> h = Block<T>(R.Gen, clContent::Random, 9);
    // The calls take x in stream order, from index 0, from 40, then the single value x[41]. The
    // output of FIRFilterMT starts at y[20], apart from the decimated values at the front.
    R.Call("FIRDecimate, FIRFilterMT, FIRFilterSample(x, weights) " + strType, "9 taps", [=](clDSPOp &Op, clCall &Call) {
        Op.FIRAllocate(h.data(), 9);
        std::vector<T> y(x.size(), T(3));
        Call.Result("decimated", Op.FIRDecimate(y.data(), x.data(), 3, 40));
        Op.FIRFilterMT(y.data() + 20, x.data() + 40, 1);
        Call.Result("weighted", Op.FIRFilterSample(x[41], h.data()));
        Call.Output("filtered", y.data(), static_cast<int64_t>(y.size()));
    });
    // Designs, through the operations they call.
    auto Design = [&](const std::string &strOp, std::function<void(clDSPOp &)> Fn) {
        // The case records the taps a design produced as well as their effect on 64 samples.
        // Because the design is guarded, a throw still leaves the tap count and the filter step on
        // record.
        R.Call(strOp + " " + strType, "", [=](clDSPOp &Op, clCall &Call) {
            Call.Guard("design", [&] { Fn(Op); });
            RecordTaps<T>(Op, Call);
            std::vector<T> y(64, T(3));
            Call.Guard("filter", [&] { Op.FIRFilter(y.data(), x.data(), 64); });
            Call.Output("filtered", y.data(), 64);
        });
    };
    Design("FIRDesign", [](clDSPOp &Op) { Op.FIRDesign(T(0.4), 31, false); });
    Design("FIRDesign", [](clDSPOp &Op) { Op.FIRDesign(T(-0.3), 63, true); });
    Design("FIRDesignMinimumPhase", [](clDSPOp &Op) { Op.FIRDesignMinimumPhase(T(0.5), 31, T(0), false); });
    Design("FIRAllocatePreEmphasis", [](clDSPOp &Op) { Op.FIRAllocatePreEmphasis(T(44100), 64); });
    Design("FIRAllocateDeEmphasis", [](clDSPOp &Op) { Op.FIRAllocateDeEmphasis(T(48000), 32); });
    Design("FIRAllocateLanczos", [](clDSPOp &Op) { Op.FIRAllocateLanczos(T(0), 2, 3); });
    Design("FIRAllocateWindowed", [](clDSPOp &Op) { Op.FIRAllocateWindowed(T(0.4), 31, true); });
    Design("FIRAllocateGaussian", [](clDSPOp &Op) { Op.FIRAllocateGaussian(T(0.4), 31, true); });
}

// Filtering of every form on one loaded IIR filter, with a reset and a
// round trip of the delay line in the middle of the stream.
template <class T>
void IIRScenario(clDSPOp &Op, clCall &Call, const std::vector<T> &x, int32_t lState)
{
    // The steps share one stream: x[0..9] filtered, 10..19 in place, 20..22 one by one, 23..32 as
    // biquad and so on up to 102. Each offset below has to continue where the previous step
    // stopped, or the records no longer describe one continuous signal.
    Call.Input("x", x.data(), static_cast<int64_t>(x.size()));
    std::vector<T> y(x.size() + iGuard, T(3));
    // Every step is guarded separately, so a form that throws leaves its text and the steps after
    // it still run.
    auto Step = [&](const char *cpWhat, auto fn) { Call.Guard(cpWhat, fn); };
    Step("filter", [&] { Op.IIRFilter(y.data(), x.data(), 10); });
    std::vector<T> v(x.begin() + 10, x.begin() + 20);
    Step("filter in place", [&] { Op.IIRFilter(v.data(), 10); });
    Call.Output("in place", v.data(), 10);
    for (int i = 0; i < 3; i++)
    {
        // If the call throws, -5 is recorded in place of the sample, which keeps the number of
        // records constant.
        T tOut = T(-5);
        Step("filter one", [&] { tOut = Op.IIRFilter(x[20 + i]); });
        Call.Result("sample", tOut);
    }
    Step("biquad", [&] { Op.IIRFilterBiquad(y.data() + 23, x.data() + 23, 10); });
    std::vector<T> w(x.begin() + 33, x.begin() + 43);
    Step("biquad in place", [&] { Op.IIRFilterBiquad(w.data(), 10); });
    Call.Output("biquad in place", w.data(), 10);
    // a delay line read out and loaded again leaves the stream as it was
    std::vector<T> Line(static_cast<size_t>(lState) + iGuard, T(9));
    // Reading and loading share one guarded step, so a throw while reading skips the loading. Line
    // then still holds its fill of 9 and is not written into the filter.
    Step("delay line", [&] {
        Op.IIRGetDelayLine(Line.data());
        Op.IIRSetDelayLine(Line.data());
    });
    // lState is the number of values the caller expects in the delay line: 2 for one second-order
    // section and 4 for two. The iGuard entries behind them reveal a longer write.
    Call.Output("delay line", Line.data(), static_cast<int64_t>(Line.size()));
    Step("filter", [&] { Op.IIRFilter(y.data() + 43, x.data() + 43, 10); });
    Step("biquad", [&] { Op.IIRFilterBiquad(y.data() + 53, x.data() + 53, 10); });
    // The reset splits the stream: the same two forms run on both sides of it, and the blocks
    // after it start from cleared history.
    Step("reset", [&] { Op.IIRReset(); });
    Step("filter", [&] { Op.IIRFilter(y.data() + 63, x.data() + 63, 10); });
    Step("biquad", [&] { Op.IIRFilterBiquad(y.data() + 73, x.data() + 73, 10); });
    // the forms with wider histories start from a reset of their own
    Step("reset", [&] { Op.IIRReset(); });
    Step("extended", [&] { Op.IIRFilterExt(y.data() + 83, x.data() + 83, 10); });
    Step("biquad extended", [&] { Op.IIRFilterBiquadExt(y.data() + 93, x.data() + 93, 10); });
    // A zero count at the position reached, x[103], as the last call before release.
    Step("filter", [&] { Op.IIRFilter(y.data() + 103, x.data() + 103, 0); });
    // y still holds 3 at 10..22 and 33..42, since the results of the in-place and single-sample
    // steps are recorded elsewhere, and from 103 on.
    Call.Output("filtered", y.data(), static_cast<int64_t>(y.size()));
    Step("release", [&] { Op.IIRFree(); });
    std::vector<T> z(8, T(3));
    // Shows what the filter form does once the object has given up its filter; z stays at 3
    // wherever nothing is written.
    Step("filter after release", [&] { Op.IIRFilter(z.data(), x.data(), 8); });
    Call.Output("after release", z.data(), 8);
}

template <class T>
void IIROps(clRunner &R, const std::string &strType)
{
    // IIRScenario reads up to x[102], so 110 values cover it. A scenario with more steps needs a
    // longer block here.
    const std::vector<T> x = Block<T>(R.Gen, clContent::Random, 110);
    R.Call("IIRFilter " + strType, "no set-up", [=](clDSPOp &Op, clCall &Call) { IIRScenario(Op, Call, x, 4); });
    // b0 b1 b2 a0 a1 a2 of a stable second-order section, with a0 = 1 and 2
    for (T tA0 : {T(1), T(2)})
    {
        // Dividing by a0 = 2 turns the section into 0.1 0.15 0.05 and -0.3 0.125, so the two cases
        // are different filters. The pole radius is 0.5 with a0 = 1 and about 0.35 with a0 = 2.
        const std::vector<T> Direct = {T(0.2), T(0.3), T(0.1), tA0, T(-0.6), T(0.25)};
        R.Call("IIRInitializeDirect " + strType, "a0=" + std::to_string(tA0), [=](clDSPOp &Op, clCall &Call) {
            Call.Input("coefficients", Direct.data(), 6);
            // The 2 is the filter order, which gives three b and three a values, the six of
            // Direct. The call is not guarded, so a throw would end the case here.
            Op.IIRInitializeDirect(Direct.data(), 2);
            IIRScenario(Op, Call, x, 2);
        });
    }
    // Two sections of five values each, without a0. The first section's feedback pair is 0.9, -0.3
    // here but -0.9, 0.3 in the six-wide table, so the signs are not interchangeable between the
    // layouts.
    const std::vector<T> Width5 = {T(0.5), T(0.2), T(-0.1), T(0.9), T(-0.3), T(1), T(-1), T(0.5), T(0.5), T(-0.25)};
    const std::vector<T> Width6 = {T(0.5), T(0.2), T(-0.1), T(1), T(-0.9), T(0.3),
                                   T(1),   T(-1),  T(0.5),  T(2), T(-0.5), T(0.5)};
    // Width times two sections must match the table length, 10 or 12. The second sections differ
    // even after dividing by their a0 of 2, so the outputs of the two widths are not meant to
    // equal each other.
    for (int32_t lWidth : {5, 6})
        R.Call("IIRInitializeCascade " + strType, "width " + std::to_string(lWidth), [=](clDSPOp &Op, clCall &Call) {
            const std::vector<T> &c = lWidth == 5 ? Width5 : Width6;
            Call.Input("coefficients", c.data(), static_cast<int64_t>(c.size()));
            Op.IIRInitializeCascade(c.data(), lWidth, 2);
            IIRScenario(Op, Call, x, 4);
        });
    // The designs load through the cascade set-up of the table.
    auto Design = [&](const std::string &strOp, std::function<void(clDSPOp &, T *)> Fn) {
        R.Call(strOp + " " + strType, "", [=](clDSPOp &Op, clCall &Call) {
            // Zeroed first, so that a design which throws before writing leaves six zeros on
            // record instead of indeterminate values.
            T c[6] = {};
            Call.Guard("design", [&] { Fn(Op, c); });
            Call.Output("coefficients", c, 6);
            IIRScenario(Op, Call, x, 2);
        });
    };
    Design("IIRLowpass", [](clDSPOp &Op, T *c) { Op.IIRLowpass(T(0.2), T(0.7), c); });
    Design("IIRHighpass", [](clDSPOp &Op, T *c) { Op.IIRHighpass(T(0.1), T(0.7), c); });
    Design("IIRBandpass", [](clDSPOp &Op, T *c) { Op.IIRBandpass(T(0.3), T(1), c); });
    Design("IIRBandpassQ", [](clDSPOp &Op, T *c) { Op.IIRBandpassQ(T(0.3), T(2), c); });
    Design("IIRAllpass", [](clDSPOp &Op, T *c) { Op.IIRAllpass(T(0.3), T(0.7), c); });
    Design("IIRNotch", [](clDSPOp &Op, T *c) { Op.IIRNotch(T(0.3), T(1), c); });
    Design("IIRNotchQ", [](clDSPOp &Op, T *c) { Op.IIRNotchQ(T(0.3), T(2), c); });
    Design("IIRPeaking", [](clDSPOp &Op, T *c) { Op.IIRPeaking(T(0.3), T(1), T(2), c); });
    Design("IIRPeakingQ", [](clDSPOp &Op, T *c) { Op.IIRPeakingQ(T(0.3), T(2), T(0.5), c); });
    Design("IIRLowShelf", [](clDSPOp &Op, T *c) { Op.IIRLowShelf(T(0.1), T(1), T(2), c); });
    Design("IIRLowShelfQ", [](clDSPOp &Op, T *c) { Op.IIRLowShelfQ(T(0.1), T(0.7), T(2), c); });
    Design("IIRHighShelf", [](clDSPOp &Op, T *c) { Op.IIRHighShelf(T(0.6), T(1), T(0.5), c); });
    Design("IIRHighShelfQ", [](clDSPOp &Op, T *c) { Op.IIRHighShelfQ(T(0.6), T(0.7), T(0.5), c); });
    // The first argument is 1.5, above the values used in the other designs. The thrown text, if
    // any, is recorded, and the scenario then runs on whatever filter the object holds.
    Design("IIRLowpass refused", [](clDSPOp &Op, T *c) { Op.IIRLowpass(T(1.5), T(0.7), c); });
}

// Every transform of the set-up's kind on fixed blocks, in order.
template <class T, class C>
void FFTScenario(clDSPOp &Op, clCall &Call, int32_t lSize, bool bReal, const std::vector<T> &x,
                 const std::vector<C> &z)
{
    Call.Args.push_back(lSize);
    Call.Args.push_back(bReal);
    // Only set-up and release are guarded. A throw from a transform in between leaves the case, so
    // this function must be given sizes that set up properly; FFTOps tries the others separately.
    Call.Guard("set-up", [&] { Op.FFTInitialize(lSize, bReal); });
    Call.Result("scale", Op.FFTGetScale());
    const int32_t n = lSize;
    if (bReal)
    {
        // a valid packed spectrum: bins 0 and N/2 real
        std::vector<C> X(z.begin(), z.begin() + n / 2 + 1);
        // The spectrum of a real signal has no imaginary part at bin 0 and bin N/2. For N = 16, X
        // holds bins 0 to 8 and loses the imaginary parts at 0 and 8; for N = 2 those are its only
        // two bins.
        X[0].I = 0;
        X[n / 2].I = 0;
        Call.Input("x", x.data(), n);
        Call.Input("X", X.data(), n / 2 + 1);
        // The member pointer's parameter types pick the overload for T and C, so the plain
        // &clDSPOp::FFT passed below is unambiguous. The output is N/2 + 1 bins plus the guard,
        // pre-filled with 5.
        auto Forward = [&](const char *cpName, void (clDSPOp::*pOp)(C *, const T *)) {
            std::vector<C> d(n / 2 + 1 + iGuard, C {T(5), T(5)});
            (Op.*pOp)(d.data(), x.data());
            Call.Output(cpName, d.data(), static_cast<int64_t>(d.size()));
        };
        auto Inverse = [&](const char *cpName, void (clDSPOp::*pOp)(T *, const C *)) {
            std::vector<T> d(n + iGuard, T(5));
            (Op.*pOp)(d.data(), X.data());
            Call.Output(cpName, d.data(), static_cast<int64_t>(d.size()));
        };
        Forward("FFT", &clDSPOp::FFT);
        Forward("FFTRaw", &clDSPOp::FFTRaw);
        Inverse("IFFT", &clDSPOp::IFFT);
        Inverse("IFFTRaw", &clDSPOp::IFFTRaw);
        // FFTOverwrite receives a writable source, so it works on a copy of x. The state in which
        // it leaves that source is recorded too.
        std::vector<T> s = x;
        std::vector<C> d(n / 2 + 1 + iGuard, C {T(5), T(5)});
        Op.FFTOverwrite(d.data(), s.data());
        Call.Output("FFTOverwrite", d.data(), static_cast<int64_t>(d.size()));
        Call.Output("FFTOverwrite source", s.data(), n);
    }
    else
    {
        Call.Input("z", z.data(), n);
        // Input and output both have N complex values, and z may be arbitrary since a complex
        // transform needs no symmetry.
        auto Complex = [&](const char *cpName, void (clDSPOp::*pOp)(C *, const C *)) {
            std::vector<C> d(n + iGuard, C {T(5), T(5)});
            (Op.*pOp)(d.data(), z.data());
            Call.Output(cpName, d.data(), static_cast<int64_t>(d.size()));
        };
        Complex("FFTComplex", &clDSPOp::FFTComplex);
        Complex("FFTComplexRaw", &clDSPOp::FFTComplexRaw);
        Complex("IFFTComplex", &clDSPOp::IFFTComplex);
        Complex("IFFTComplexRaw", &clDSPOp::IFFTComplexRaw);
    }
    Call.Guard("release", [&] { Op.FFTUninitialize(); });
    // Read once more after release to record what the object reports without a transform set up.
    Call.Result("scale after release", Op.FFTGetScale());
}

template <class T, class C>
void FFTOps(clRunner &R, const std::string &strType)
{
    // The blocks are as long as the largest size below, 64. A larger transform size needs longer
    // blocks, since the scenario reads N values from them.
    const std::vector<T> x = Block<T>(R.Gen, clContent::Random, 64);
    const std::vector<C> z = Block<C>(R.Gen, clContent::Random, 64);
    for (int32_t lSize : {2, 4, 16, 64})
        for (bool bReal : {true, false})
            R.Call("FFTInitialize, transforms " + strType, std::to_string(lSize) + (bReal ? " real" : " complex"),
                   [=](clDSPOp &Op, clCall &Call) { FFTScenario(Op, Call, lSize, bReal, x, z); });
    // Only the set-up is tried for these sizes and its thrown text kept. No transform follows, so
    // the case does not depend on the set-up having succeeded.
    for (int32_t lSize : {12, 1, 0})
        R.Call("FFTInitialize " + strType, "size " + std::to_string(lSize), [=](clDSPOp &Op, clCall &Call) {
            Call.Guard("set-up", [&] { Op.FFTInitialize(lSize, true); });
        });
    // Cosine transforms and the impulse phase stay portable in every variant.
    R.Call("DCTInitialize, DCT, DCTScaled " + strType, "16", [=](clDSPOp &Op, clCall &Call) {
        Op.DCTInitialize(16);
        std::vector<T> d(16 + iGuard, T(5)), v(x.begin(), x.begin() + 16);
        Op.DCT(d.data(), x.data());
        Call.Output("DCT", d.data(), static_cast<int64_t>(d.size()));
        // v is overwritten by this call, so the in-place DCTScaled further down works on a DCT
        // result rather than on x. Its record is therefore not comparable with the two-buffer
        // DCTScaled.
        Op.DCT(v.data());
        Call.Output("DCT in place", v.data(), 16);
        Op.DCTScaled(d.data(), x.data());
        Call.Output("DCTScaled", d.data(), static_cast<int64_t>(d.size()));
        Op.DCTScaled(v.data());
        Call.Output("DCTScaled in place", v.data(), 16);
        Op.DCTUninitialize();
    });
    for (T tPhase : {T(0), T(1), T(0.5)})
        R.Call("ImpulsePhase " + strType, "phase " + std::to_string(tPhase), [=](clDSPOp &Op, clCall &Call) {
            std::vector<T> h(48, T(0));
            // The taps factor into (1 - 0.3/z)(1 + 0.2/z)(1 + 0.25/z), so the zeros lie at 0.3,
            // -0.2 and -0.25, all inside the unit circle: the response is already minimum phase.
            const T Taps[] = {T(1), T(0.15), T(-0.085), T(-0.015)};
            std::copy(Taps, Taps + 4, h.begin());
            std::vector<T> d(48 + iGuard, T(5));
            // A transform of size 16 is set up beforehand although the response has 48 values. The
            // last record tells whether the object still reports the same scale after
            // ImpulsePhase.
            Op.FFTInitialize(16, true);
            const double dScale = Op.FFTGetScale();
            Call.Guard("thrown", [&] { Op.ImpulsePhase(d.data(), h.data(), tPhase, 48); });
            Call.Output("dst", d.data(), static_cast<int64_t>(d.size()));
            Call.Result("set-up kept", Op.FFTGetScale() == dScale);
        });
}

}  // namespace

void WindowCases(clRunner &R)
{
    WindowOps<double>(R, "double");
    WindowOps<float>(R, "float");
}

void ToneCases(clRunner &R)
{
    ToneOps<double>(R, "double");
    ToneOps<float>(R, "float");
}

void FIRCases(clRunner &R)
{
    FIROps<double>(R, "double");
    FIROps<float>(R, "float");
}

void IIRCases(clRunner &R)
{
    IIROps<double>(R, "double");
    IIROps<float>(R, "float");
}

void FFTCases(clRunner &R)
{
    // The complex type has to be the one belonging to the real type, because the transform
    // overloads are looked up by both.
    FFTOps<double, CplxD>(R, "double");
    FFTOps<float, CplxF>(R, "float");
}

}  // namespace dsp_variants
