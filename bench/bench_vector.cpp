// clDSPOp_IPP beside what it stands on and beside the portable clDSPOp.
// Transforms: FFTRaw and IFFTRaw after FFTInitialize(N, true), float and
// double, N = 2^8 .. 2^16, against plain FFTW r2c and c2r plans of the same
// size and flags (FFTW_MEASURE, out of place, aligned arrays; in one process
// both find the same plan in FFTW's wisdom): the difference is the cost of
// the wrapper. Element-wise work: multiply,
// multiply-add, dot product and the nine conversions the variant replaces,
// on both objects at 588, 4096 and 1M samples at every processor level this
// machine has. The variant inherits the arithmetic operations, so their ratio
// is about 1 by design. The operations VOLK also has run on VOLK too (the
// dot product with its fastest kernel for this machine; the multiply-add,
// which VOLK lacks, as a plain AVX2 FMA loop), timed in turn with both
// objects at every level. After the usual report three tables give the
// wrapper's overhead in percent, the speed of the variant over the portable
// object, and both objects' speed over VOLK's (medians).
#include "bench/clBenchObject.h"
#include "bench/clPlainKernels.h"
#include "bench/clTimeReporter.h"
#include "platform/ProcessorLevel.h"
#include "dsp/primitives/clDSPOp.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

// Exponents, both ends included: 256 to 65536 points. Register and PrintTables walk the same range
// and rebuild the same names, so a change here reaches both.
constexpr int32_t lMinLog = 8, lMaxLog = 16;
// Sample counts for the element-wise operations, shared by Register and PrintTables. Versus also
// derives its calls per block from them.
const int32_t lSizes[] = {588, 4096, 1 << 20};
constexpr float fGain = 0.7071f;

const char *VariantName(bool bVariant)
{
    return bVariant ? "clDSPOp_IPP" : "clDSPOp";
}

// An FFTW-aligned block of noise: reals in [-1, 1), integers over their range.
template <class T>
class clBlock
{
public:
    // The generator is seeded with the count, so two blocks of equal type and length hold
    // identical values, and so does each new run.
    explicit clBlock(int32_t lCount) : tpData(static_cast<T *>(fftw_malloc(sizeof(T) * size_t(lCount))))
    {
        // Throwing from the constructor means the destructor does not run, and there is nothing to
        // free yet.
        if (!tpData)
            throw std::bad_alloc();
        std::mt19937 Gen{unsigned(lCount)};
        for (int32_t i = 0; i < lCount; ++i)
        {
            // Integers are drawn as int32_t, which holds the limits of both integer types used
            // here, and then narrowed to T. Types that are neither integer nor floating point,
            // here the spectra, are just value-initialised; a transform fills them before they are
            // timed.
            if constexpr (std::is_integral_v<T>)
                tpData[i] = T(std::uniform_int_distribution<int32_t>(std::numeric_limits<T>::min(),
                                                                    std::numeric_limits<T>::max())(Gen));
            else if constexpr (std::is_floating_point_v<T>)
                tpData[i] = T(std::uniform_real_distribution<double>(-1.0, 1.0)(Gen));
            else
                tpData[i] = T{};
        }
    }
    ~clBlock() { fftw_free(tpData); }
    // The block owns a raw pointer, and a copy would free it twice.
    clBlock(const clBlock &) = delete;
    clBlock &operator=(const clBlock &) = delete;
    T *Data() { return tpData; }

private:
    T *tpData;
};

// A plain FFTW real transform of one precision on given arrays.
template <class T>
class clPlainFFT;

// The plan is bound to the arrays passed in: Run takes no arguments and works on those addresses,
// so the arrays must outlive this object. PlainFFT ensures this by declaring its blocks before its
// plans.
template <>
class clPlainFFT<double>
{
public:
    clPlainFFT(int32_t n, bool bInverse, double *dpReal, CplxD *spSpec)
    {
        // The cast relies on CplxD having the layout of fftw_complex: two doubles, real part
        // first.
        fftw_complex *cpSpec = reinterpret_cast<fftw_complex *>(spSpec);
        // Planning with FFTW_MEASURE runs trial transforms and overwrites both arrays, so real
        // data may be put in only after construction.
        Plan = bInverse ? fftw_plan_dft_c2r_1d(n, cpSpec, dpReal, FFTW_MEASURE)
                        : fftw_plan_dft_r2c_1d(n, dpReal, cpSpec, FFTW_MEASURE);
        if (!Plan)
            throw std::runtime_error("bench_vector: no FFTW plan");
    }
    ~clPlainFFT() { fftw_destroy_plan(Plan); }
    void Run() { fftw_execute(Plan); }

private:
    fftw_plan Plan;
};

// The same for single precision. The fftwf_ functions belong to a separate library with its own
// plan type, so none of these calls may be mixed with the double ones.
template <>
class clPlainFFT<float>
{
public:
    clPlainFFT(int32_t n, bool bInverse, float *fpReal, CplxF *spSpec)
    {
        fftwf_complex *cpSpec = reinterpret_cast<fftwf_complex *>(spSpec);
        Plan = bInverse ? fftwf_plan_dft_c2r_1d(n, cpSpec, fpReal, FFTW_MEASURE)
                        : fftwf_plan_dft_r2c_1d(n, fpReal, cpSpec, FFTW_MEASURE);
        if (!Plan)
            throw std::runtime_error("bench_vector: no FFTW plan");
    }
    ~clPlainFFT() { fftwf_destroy_plan(Plan); }
    void Run() { fftwf_execute(Plan); }

private:
    fftwf_plan Plan;
};

// The complex type that goes with a real type. Anything but double maps to CplxF, so T is expected
// to be float or double.
template <class T>
using CplxOf = std::conditional_t<std::is_same_v<T, double>, CplxD, CplxF>;

// The variant's unscaled real transforms; the inverse starts from the
// spectrum of the noise.
template <class T>
void VariantFFT(benchmark::State &State, bool bInverse, int32_t n)
{
    auto spOp = MakeBenchObject(true);
    spOp->FFTInitialize(n, true);
    clBlock<T> Real(n);
    // The spectrum of n real values has n / 2 + 1 independent bins: 129 for n = 256.
    clBlock<CplxOf<T>> Spec(n / 2 + 1);
    // Runs outside the timing in both directions. The inverse needs a real spectrum here, since
    // the block starts out without noise.
    spOp->FFTRaw(Spec.Data(), Real.Data());
    for (auto _ : State)
    {
        if (bInverse)
            spOp->IFFTRaw(Real.Data(), Spec.Data());
        else
            spOp->FFTRaw(Spec.Data(), Real.Data());
        // Makes the compiler treat the results as read, so that no transform can be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * n);
}

// FFTW's c2r overwrites its input, so the inverse runs on what the last
// call left there. The variant keeps its source by copying the N + 2 values
// first: that copy is its inverse overhead (a plan made with
// FFTW_PRESERVE_INPUT instead is slower still).
template <class T>
void PlainFFT(benchmark::State &State, bool bInverse, int32_t n)
{
    clBlock<T> Real(n);
    clBlock<CplxOf<T>> Spec(n / 2 + 1);
    // Both plans are made whatever the direction, because the inverse case also needs the forward
    // transform to fill its spectrum.
    clPlainFFT<T> Forward(n, false, Real.Data(), Spec.Data());
    clPlainFFT<T> Inverse(n, true, Real.Data(), Spec.Data());
    // The noise is copied in only now because making the two plans above has overwritten Real and
    // Spec.
    clBlock<T> Noise(n);
    std::copy(Noise.Data(), Noise.Data() + n, Real.Data());
    // Gives the inverse its first spectrum; for the forward direction it is merely one untimed
    // run.
    Forward.Run();
    for (auto _ : State)
    {
        if (bInverse)
            Inverse.Run();
        else
            Forward.Run();
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * n);
}

enum class clOp
{
    Mul,
    MulAdd,
    DotProduct,
    DoubleToInt32,
    FloatToInt32,
    FloatToInt16,
    FloatToDouble,
    Int32ToDouble,
    Int16ToDouble,
    DoubleToFloat,
    Int32ToFloat,
    Int16ToFloat
};

// The order of registration and of table rows. A new operation needs an entry here and a case in
// OpName, MakeRun and ReferenceOf. The first two treat an unknown value as Int16ToFloat, so a
// forgotten case would run and print under that name.
constexpr clOp Ops[] = {clOp::Mul,           clOp::MulAdd,        clOp::DotProduct,   clOp::DoubleToInt32,
                        clOp::FloatToInt32,  clOp::FloatToInt16,  clOp::FloatToDouble, clOp::Int32ToDouble,
                        clOp::Int16ToDouble, clOp::DoubleToFloat, clOp::Int32ToFloat, clOp::Int16ToFloat};

// The text is part of the benchmark names by which PrintTables finds its results, so no two
// operations may share one.
const char *OpName(clOp eOp)
{
    switch (eOp)
    {
        case clOp::Mul: return "Mul";
        case clOp::MulAdd: return "MulAdd";
        case clOp::DotProduct: return "DotProduct";
        case clOp::DoubleToInt32: return "DoubleToInt32";
        case clOp::FloatToInt32: return "FloatToInt32";
        case clOp::FloatToInt16: return "FloatToInt16";
        case clOp::FloatToDouble: return "FloatToDouble";
        case clOp::Int32ToDouble: return "Int32ToDouble";
        case clOp::Int16ToDouble: return "Int16ToDouble";
        case clOp::DoubleToFloat: return "DoubleToFloat";
        case clOp::Int32ToFloat: return "Int32ToFloat";
        default: return "Int16ToFloat";
    }
}

// One operation's blocks, its call on either object and its reference's
// call (none where VOLK has no such operation).
class clOpRun
{
public:
    // Runs are held and deleted through unique_ptr<clOpRun>, which needs the virtual destructor.
    virtual ~clOpRun() = default;
    virtual void Ours(clDSPOp &Op) = 0;
    virtual void Reference() = 0;
};

// D is the destination type and S the source type. The two callables are template parameters, so
// the compiler knows their exact types and the only indirect call in this wrapper is the virtual
// one, whatever the operation.
template <class D, class S, class FnOurs, class FnRef>
class clOpRunT : public clOpRun
{
public:
    clOpRunT(int32_t n, FnOurs fnOurs, FnRef fnRef) : n(n), Src(n), Src2(n), Dst(n), fnOurs(fnOurs), fnRef(fnRef) {}
    // Every callable gets the same five arguments, and those that need only one source ignore the
    // second.
    void Ours(clDSPOp &Op) override { fnOurs(Op, Dst.Data(), Src.Data(), Src2.Data(), n); }
    void Reference() override
    {
        // With a nullptr_t reference the call would not compile, so it is removed at compile time
        // and the method does nothing. Register keeps such operations out of Versus by asking
        // ReferenceOf.
        if constexpr (!std::is_same_v<FnRef, std::nullptr_t>)
            fnRef(Dst.Data(), Src.Data(), Src2.Data(), unsigned(n));
    }

private:
    int32_t n;
    // Both have the same type and count, hence the same seed and the same values.
    clBlock<S> Src, Src2;  // the second source: Mul's other factor
    clBlock<D> Dst;
    FnOurs fnOurs;
    FnRef fnRef;
};

// The caller names D and S, and the types of the lambdas are deduced. Leaving out the second
// lambda makes FnRef nullptr_t, which marks an operation without a reference.
template <class D, class S, class FnOurs, class FnRef = std::nullptr_t>
std::unique_ptr<clOpRun> MakeRun(int32_t n, FnOurs fnOurs, FnRef fnRef = nullptr)
{
    return std::make_unique<clOpRunT<D, S, FnOurs, FnRef>>(n, fnOurs, fnRef);
}

// Turns the run-time operation into its typed run. The lambdas capture nothing; the blocks they
// work on belong to the returned object and live as long as it does.
std::unique_ptr<clOpRun> MakeRun(clOp eOp, int32_t n)
{
    switch (eOp)
    {
        case clOp::Mul:
            return MakeRun<float, float>(
                n, [](clDSPOp &Op, float *d, const float *s, const float *b, int32_t c) { Op.Mul(d, s, b, c); },
                [](float *d, const float *s, const float *b, unsigned c) { volk_32f_x2_multiply_32f(d, s, b, c); });
        case clOp::MulAdd:
            return MakeRun<float, float>(
                n, [](clDSPOp &Op, float *d, const float *s, const float *, int32_t c) { Op.MulAdd(d, s, fGain, c); },
                [](float *d, const float *s, const float *, unsigned c) { PlainMulAdd(d, s, fGain, int32_t(c)); });
        // Dst holds noise like the sources and serves as the second vector.
        case clOp::DotProduct:
            return MakeRun<float, float>(
                n,
                [](clDSPOp &Op, float *d, const float *s, const float *, int32_t c) {
                    // The result is a return value, not a block in memory, so ClobberMemory in the
                    // callers would not keep it alive; DoNotOptimize does.
                    benchmark::DoNotOptimize(Op.DotProduct(d, s, c));
                },
                [](float *d, const float *s, const float *, unsigned c) {
                    float fResult;
                    volk_32f_x2_dot_prod_32f(&fResult, d, s, c);
                    benchmark::DoNotOptimize(fResult);
                });
        // No second lambda: ReferenceOf returns nullptr for this operation, and the two must
        // agree.
        case clOp::DoubleToInt32:
            return MakeRun<int32_t, double>(
                n, [](clDSPOp &Op, int32_t *d, const double *s, const double *, int32_t c) { Op.Convert(d, s, c, false); });
        case clOp::FloatToInt32:
            return MakeRun<int32_t, float>(
                n, [](clDSPOp &Op, int32_t *d, const float *s, const float *, int32_t c) { Op.Convert(d, s, c, false); },
                [](int32_t *d, const float *s, const float *, unsigned c) {
                    // VOLK multiplies by the scale. A float cannot hold 2147483647 and rounds it
                    // to 2147483648, so 0.5 becomes 1073741824.
                    volk_32f_s32f_convert_32i(d, s, 2147483647.0f, c);
                });
        case clOp::FloatToInt16:
            return MakeRun<int16_t, float>(
                n, [](clDSPOp &Op, int16_t *d, const float *s, const float *, int32_t c) { Op.Convert(d, s, c, false); },
                [](int16_t *d, const float *s, const float *, unsigned c) {
                    // Full scale is 32767 here, so -1.0 becomes -32767.
                    volk_32f_s32f_convert_16i(d, s, 32767.0f, c);
                });
        case clOp::FloatToDouble:
            return MakeRun<double, float>(
                n, [](clDSPOp &Op, double *d, const float *s, const float *, int32_t c) { Op.Convert(d, s, c); },
                [](double *d, const float *s, const float *, unsigned c) { volk_32f_convert_64f(d, s, c); });
        case clOp::Int32ToDouble:
            return MakeRun<double, int32_t>(
                n, [](clDSPOp &Op, double *d, const int32_t *s, const int32_t *, int32_t c) { Op.Convert(d, s, c, false); });
        case clOp::Int16ToDouble:
            return MakeRun<double, int16_t>(
                n, [](clDSPOp &Op, double *d, const int16_t *s, const int16_t *, int32_t c) { Op.Convert(d, s, c, false); });
        case clOp::DoubleToFloat:
            return MakeRun<float, double>(
                n, [](clDSPOp &Op, float *d, const double *s, const double *, int32_t c) { Op.Convert(d, s, c); },
                [](float *d, const double *s, const double *, unsigned c) { volk_64f_convert_32f(d, s, c); });
        case clOp::Int32ToFloat:
            return MakeRun<float, int32_t>(
                n, [](clDSPOp &Op, float *d, const int32_t *s, const int32_t *, int32_t c) { Op.Convert(d, s, c, false); },
                [](float *d, const int32_t *s, const int32_t *, unsigned c) {
                    // In this direction VOLK divides by the scale: 1073741824 becomes 0.5.
                    volk_32i_s32f_convert_32f(d, s, 2147483648.0f, c);
                });
        default:
            return MakeRun<float, int16_t>(
                n, [](clDSPOp &Op, float *d, const int16_t *s, const int16_t *, int32_t c) { Op.Convert(d, s, c, false); },
                [](float *d, const int16_t *s, const int16_t *, unsigned c) {
                    // Also a division: 16384 / 32768 gives 0.5.
                    volk_16i_s32f_convert_32f(d, s, 32768.0f, c);
                });
    }
}

// The operation on one object at eLevel.
void Element(benchmark::State &State, clOp eOp, bool bVariant, clDSPLevel eLevel, int32_t n)
{
    auto spOp = MakeBenchObject(bVariant);
    const std::unique_ptr<clOpRun> spRun = MakeRun(eOp, n);
    // The blocks and the object are ready before the level is forced, so the forced level covers
    // the timing loop and little else. DSPReleaseLevel must follow the loop, or the setting would
    // still stand when the next benchmark starts.
    DSPForceLevel(eLevel);
    for (auto _ : State)
    {
        spRun->Ours(*spOp);
        benchmark::ClobberMemory();
    }
    DSPReleaseLevel();
    State.SetItemsProcessed(State.iterations() * n);
}

// The reference for eOp, or nullptr where VOLK has no such operation.
const char *ReferenceOf(clOp eOp)
{
    // Decides which operations Register enters for Versus and supplies the reference column in
    // PrintTables. A non-null answer promises that MakeRun passes a second lambda; otherwise
    // Versus would time an empty call.
    switch (eOp)
    {
        case clOp::Mul:
        case clOp::DotProduct:
        case clOp::FloatToInt32:
        case clOp::FloatToInt16:
        case clOp::FloatToDouble:
        case clOp::DoubleToFloat:
        case clOp::Int32ToFloat:
        case clOp::Int16ToFloat: return "VOLK";
        case clOp::MulAdd: return "FMA loop";
        default: return nullptr;
    }
}

// Takes its argument by value, so sorting leaves the caller's order alone. {3, 1, 2} gives 2, and
// {4, 1, 3, 2} gives the mean of the middle two, 2.5. At least one value is required; Versus adds
// one to each list in every iteration.
double Median(std::vector<double> vecValues)
{
    std::sort(vecValues.begin(), vecValues.end());
    const size_t uiN = vecValues.size();
    return uiN % 2 ? vecValues[uiN / 2] : 0.5 * (vecValues[uiN / 2 - 1] + vecValues[uiN / 2]);
}

// The reference, the portable object and the variant at eLevel in turn on
// the same blocks, each iteration a block of calls of each, the one to go
// first rotating; the counters are the medians of the blocks' times per
// call.
void Versus(benchmark::State &State, clOp eOp, clDSPLevel eLevel, int32_t n)
{
    // The check comes before anything is allocated or forced, so the early return has nothing to
    // undo.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
    {
        State.SkipWithError("processor lacks AVX2 with FMA");
        return;
    }
    using Clock = std::chrono::steady_clock;
    auto spPortable = MakeBenchObject(false);
    auto spVariant = MakeBenchObject(true);
    const std::unique_ptr<clOpRun> spRun = MakeRun(eOp, n);
    // Short operations are repeated so that reading the clock weighs little: 111 calls for 588
    // samples and 16 for 4096. For 2^20 samples the division gives 0, which max raises to one
    // call.
    const int iCalls = std::max(1, 65536 / n);
    // The index is the iWhich of the lambda below, and the counters after the loop rely on the
    // same order.
    std::vector<double> vecTimes[3];  // reference, portable, variant
    // Times iCalls calls of one contestant and stores the nanoseconds per call. All three use the
    // same spRun, hence the same memory.
    auto Block = [&](int iWhich) {
        const auto Start = Clock::now();
        for (int i = 0; i < iCalls; ++i)
        {
            if (iWhich == 0)
                spRun->Reference();
            else
                spRun->Ours(iWhich == 1 ? *spPortable : *spVariant);
            benchmark::ClobberMemory();
        }
        vecTimes[iWhich].push_back(std::chrono::duration<double, std::nano>(Clock::now() - Start).count() / iCalls);
    };
    DSPForceLevel(eLevel);
    int iFirst = 0;
    for (auto _ : State)
    {
        // The order goes 0 1 2, then 1 2 0, then 2 0 1. Each contestant takes each place in turn,
        // so a drifting clock rate or a warm cache does not favour one of them.
        for (int k = 0; k < 3; ++k)
            Block((iFirst + k) % 3);
        iFirst = (iFirst + 1) % 3;
    }
    DSPReleaseLevel();
    // PrintTables reads the counters by these three names. The medians keep a few interrupted
    // blocks from shifting the result.
    State.counters["ref_ns"] = Median(vecTimes[0]);
    State.counters["portable_ns"] = Median(vecTimes[1]);
    State.counters["variant_ns"] = Median(vecTimes[2]);
    // Each iteration runs three contestants, iCalls times each, over n samples. The product starts
    // from the 64-bit iteration count, so it is computed in 64 bits throughout.
    State.SetItemsProcessed(State.iterations() * 3 * iCalls * n);
}

// "<operation>/versus/<level>/<samples>".
std::string VersusName(clOp eOp, clDSPLevel eLevel, int32_t n)
{
    // "versus" stands where ElementName puts the object's name, so the two kinds of benchmark
    // cannot collide.
    return std::string(OpName(eOp)) + "/versus/" + DSPLevelName(eLevel) + "/" + std::to_string(n);
}

// "<transform>/<type>/<FFTW or clDSPOp_IPP>/<N>".
std::string FFTName(bool bInverse, bool bDouble, bool bVariant, int32_t n)
{
    // Register and PrintTables both call this function, as they do the other two name builders, so
    // a change of format cannot separate a result from its row.
    std::string sName = bInverse ? "IFFTRaw/" : "FFTRaw/";
    sName += bDouble ? "double/" : "float/";
    sName += bVariant ? "clDSPOp_IPP/" : "FFTW/";
    sName += std::to_string(n);
    return sName;
}

// "<operation>/<clDSPOp or clDSPOp_IPP>/<level>/<samples>".
std::string ElementName(clOp eOp, bool bVariant, clDSPLevel eLevel, int32_t n)
{
    std::string sName = OpName(eOp);
    sName += '/';
    sName += VariantName(bVariant);
    sName += '/';
    sName += DSPLevelName(eLevel);
    sName += '/';
    sName += std::to_string(n);
    return sName;
}

void Register()
{
    for (bool bInverse : {false, true})
        for (bool bDouble : {true, false})
            for (int32_t lLog = lMinLog; lLog <= lMaxLog; ++lLog)
            {
                const int32_t n = int32_t(1) << lLog;
                // Both branches of the conditional are functions of the same signature. The
                // arguments after the function are stored and passed to it on each run.
                benchmark::RegisterBenchmark(FFTName(bInverse, bDouble, false, n).c_str(),
                                             bDouble ? PlainFFT<double> : PlainFFT<float>, bInverse, n);
                benchmark::RegisterBenchmark(FFTName(bInverse, bDouble, true, n).c_str(),
                                             bDouble ? VariantFFT<double> : VariantFFT<float>, bInverse, n);
            }
    // For each operation, size and level the portable object and the variant are registered one
    // after the other, so by default they also run close together.
    for (clOp eOp : Ops)
        for (int32_t n : lSizes)
            for (clDSPLevel eLevel : DSPLevelAll)
            {
                // An unsupported level gets no benchmark, and PrintTables then finds no time for
                // it and leaves out the row.
                if (!DSPLevelSupported(eLevel))
                    continue;
                for (bool bVariant : {false, true})
                    benchmark::RegisterBenchmark(ElementName(eOp, bVariant, eLevel, n).c_str(), Element, eOp,
                                                 bVariant, eLevel, n);
            }
    // These timings repeat the operations above in a different form: Element times one object per
    // benchmark, Versus interleaves three contestants inside one.
    for (clOp eOp : Ops)
        if (ReferenceOf(eOp) != nullptr)
            for (int32_t n : lSizes)
                for (clDSPLevel eLevel : DSPLevelAll)
                    if (DSPLevelSupported(eLevel))
                        benchmark::RegisterBenchmark(VersusName(eOp, eLevel, n).c_str(), Versus, eOp, eLevel, n);
}

// Looks up every combination that Register could have entered and skips those without a result, so
// benchmark filters and missing processor levels only shorten the tables.
void PrintTables(const clTimeReporter &Reporter)
{
    std::printf("\n%-8s %-7s %6s %12s %12s %9s\n", "FFT", "type", "N", "FFTW ns", "variant ns", "overhead");
    for (bool bInverse : {false, true})
        for (bool bDouble : {true, false})
            for (int32_t lLog = lMinLog; lLog <= lMaxLog; ++lLog)
            {
                const int32_t n = int32_t(1) << lLog;
                const auto Plain = Reporter.Times.find(FFTName(bInverse, bDouble, false, n));
                const auto Ours = Reporter.Times.find(FFTName(bInverse, bDouble, true, n));
                if (Plain == Reporter.Times.end() || Ours == Reporter.Times.end())
                    continue;
                // For example 110 ns against 100 ns prints 10.0%; a negative value means that the
                // variant was faster than the plain plan.
                std::printf("%-8s %-7s %6d %12.1f %12.1f %8.1f%%\n", bInverse ? "IFFTRaw" : "FFTRaw",
                            bDouble ? "double" : "float", n, Plain->second, Ours->second,
                            (Ours->second / Plain->second - 1.0) * 100.0);
            }
    std::printf("overhead = variant time / FFTW time - 1\n");
    std::printf("\n%-14s %8s %-9s %13s %13s %7s\n", "operation", "samples", "level", "portable ns", "variant ns",
                "ratio");
    for (clOp eOp : Ops)
        for (int32_t n : lSizes)
            for (clDSPLevel eLevel : DSPLevelAll)
            {
                const auto Portable = Reporter.Times.find(ElementName(eOp, false, eLevel, n));
                const auto Variant = Reporter.Times.find(ElementName(eOp, true, eLevel, n));
                if (Portable == Reporter.Times.end() || Variant == Reporter.Times.end())
                    continue;
                // Variant over portable: 50 ns against 100 ns prints 0.50.
                std::printf("%-14s %8d %-9s %13.1f %13.1f %7.2f\n", OpName(eOp), n, DSPLevelName(eLevel),
                            Portable->second, Variant->second, Variant->second / Portable->second);
            }
    std::printf("ratio = clDSPOp_IPP time / clDSPOp time (below 1: the variant is faster)\n");
    std::printf("\n%-14s %8s %-9s %-22s %13s %13s %13s %9s %9s\n", "operation", "samples", "level", "reference",
                "reference ns", "portable ns", "variant ns", "portable", "variant");
    for (clOp eOp : Ops)
        for (int32_t n : lSizes)
            for (clDSPLevel eLevel : DSPLevelAll)
            {
                // Only Versus results are wanted here, and they come from the counters because the
                // benchmark's own time covers all three contestants together.
                const auto It = Reporter.Counters.find(VersusName(eOp, eLevel, n));
                if (It == Reporter.Counters.end())
                    continue;
                // ReferenceOf cannot be null at this point, since Register enters only operations
                // that have a reference. Building a std::string from a null pointer would be
                // undefined.
                const std::string strRef =
                    eOp == clOp::DotProduct ? "VOLK " + VolkBestDot() : std::string(ReferenceOf(eOp));
                // at() throws if a name is missing, so these keys must match the ones set in
                // Versus.
                const double dRef = It->second.at("ref_ns"), dPortable = It->second.at("portable_ns"),
                             dVariant = It->second.at("variant_ns");
                // The quotient is the other way round from the table before: reference over ours,
                // so 200 ns against 100 ns prints 2.00 and larger is better.
                std::printf("%-14s %8d %-9s %-22s %13.1f %13.1f %13.1f %9.2f %9.2f\n", OpName(eOp), n,
                            DSPLevelName(eLevel), strRef.c_str(), dRef, dPortable, dVariant, dRef / dPortable,
                            dRef / dVariant);
            }
    std::printf("portable, variant = reference time / that object's time (above 1: we are faster); the three\n"
                "timed in turn on the same blocks, medians of the blocks (with repetitions, of the repetitions)\n");
}

}  // namespace

int main(int argc, char **argv)
{
    // Every row in the engine's floating-point state (flush to zero).
    if (dsp_init() != 0)
        return 1;
    // The returned name is dropped here; PrintTables asks for it again. The call stands before the
    // benchmarks so that whatever it does on first use is not inside a timed loop.
    VolkBestDot();
    // Benchmarks registered at run time must exist before RunSpecifiedBenchmarks selects from
    // them.
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    // The reporter is filled while the benchmarks run, so the tables can be printed only
    // afterwards.
    PrintTables(Reporter);
    benchmark::Shutdown();
    return 0;
}
