#include "platform/vector/VectorFFT.h"

#include <fftw3.h>

#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/Environment.h"

namespace platform
{

double PlanSeconds(int iOrder)
{
    const bool bFull = iOrder >= 0 && iOrder <= 30 && (int32_t(1) << iOrder) <= lFullSearchSize;
    const double dDefault = bFull ? -1.0 : dDefaultPlanSeconds;
    char cBuf[32];
    size_t sizeLength = 0;
    if (!GetEnvironment("DSP_FFT_PLAN_SECONDS", cBuf, sizeof(cBuf), sizeLength) || sizeLength >= sizeof(cBuf))
        return dDefault;
    double dSeconds = 0.0;
    const auto Result = std::from_chars(cBuf, cBuf + sizeLength, dSeconds);
    if (Result.ec != std::errc() || Result.ptr != cBuf + sizeLength || !(dSeconds >= 0.0))
        return dDefault;
    return dSeconds;
}

namespace
{

// Plans of the process, made under one lock (the FFTW planner is not
// re-entrant) and destroyed at exit. Executing a plan on new arrays is
// thread-safe, so the plans serve every set-up of their size at once.
class clPlanCache
{
public:
    using Key = std::tuple<bool, bool, int32_t, int, bool>;  // double, real, N, sign, aligned

    static clPlanCache &Get()
    {
        static clPlanCache Cache;
        return Cache;
    }

    void *Plan(bool bDouble, bool bReal, int iOrder, int iSign, bool bAligned)
    {
        const int32_t n = int32_t(1) << iOrder;
        std::lock_guard<std::mutex> Lock(Mutex);
        const Key k(bDouble, bReal, n, iSign, bAligned);
        auto it = Plans.find(k);
        if (it != Plans.end())
            return it->second;
        // Arrays off FFTW's alignment are the exception: their plans are
        // estimated, which leaves the measuring time to the aligned ones.
        const double dSeconds = bAligned ? PlanSeconds(iOrder) : 0.0;
        void *vpPlan = bDouble ? Make<double>(bReal, n, iSign, bAligned, dSeconds)
                               : Make<float>(bReal, n, iSign, bAligned, dSeconds);
        if (vpPlan)
            Plans.emplace(k, vpPlan);
        return vpPlan;
    }

    ~clPlanCache()
    {
        for (auto &e : Plans)
        {
            if (std::get<0>(e.first))
                fftw_destroy_plan(static_cast<fftw_plan>(e.second));
            else
                fftwf_destroy_plan(static_cast<fftwf_plan>(e.second));
        }
    }

private:
    // Out of place, on arrays of fftw_malloc (fftw_alignment_of 0) for the
    // aligned plans; dSeconds as PlanSeconds gives it. The time limit is
    // FFTW's global planner setting: it is set for this plan only and then
    // lifted again.
    template <class T>
    static void *Make(bool bReal, int32_t n, int iSign, bool bAligned, double dSeconds)
    {
        constexpr bool bDouble = sizeof(T) == sizeof(double);
        const unsigned uFlags = (dSeconds != 0.0 ? unsigned(FFTW_MEASURE) : unsigned(FFTW_ESTIMATE)) |
                                (bAligned ? 0u : unsigned(FFTW_UNALIGNED));
        const size_t uiBytes = (bReal ? size_t(n) + 2 : 2 * size_t(n)) * sizeof(T);
        // glibc maps blocks above its mmap threshold afresh until one such
        // block is freed, which raises the threshold. FFTW's buffered
        // solvers allocate at every execution, so a process's first search
        // would time them with a mapping and its page faults per run, which
        // later runs no longer pay, and choose against them (up to a fifth
        // slower): a block of the arrays' size freed first raises the
        // threshold before the search.
        if (dSeconds != 0.0)
            fftw_free(fftw_malloc(uiBytes));
        void *vpIn = bDouble ? fftw_malloc(uiBytes) : fftwf_malloc(uiBytes);
        void *vpOut = bDouble ? fftw_malloc(uiBytes) : fftwf_malloc(uiBytes);
        void *vpPlan = nullptr;
        if (vpIn && vpOut)
        {
            if constexpr (bDouble)
            {
                fftw_set_timelimit(dSeconds > 0.0 ? dSeconds : FFTW_NO_TIMELIMIT);
                if (bReal && iSign < 0)
                    vpPlan = fftw_plan_dft_r2c_1d(n, static_cast<double *>(vpIn), static_cast<fftw_complex *>(vpOut), uFlags);
                else if (bReal)
                    vpPlan = fftw_plan_dft_c2r_1d(n, static_cast<fftw_complex *>(vpIn), static_cast<double *>(vpOut), uFlags);
                else
                    vpPlan = fftw_plan_dft_1d(n, static_cast<fftw_complex *>(vpIn), static_cast<fftw_complex *>(vpOut), iSign, uFlags);
                fftw_set_timelimit(FFTW_NO_TIMELIMIT);
            }
            else
            {
                fftwf_set_timelimit(dSeconds > 0.0 ? dSeconds : FFTW_NO_TIMELIMIT);
                if (bReal && iSign < 0)
                    vpPlan = fftwf_plan_dft_r2c_1d(n, static_cast<float *>(vpIn), static_cast<fftwf_complex *>(vpOut), uFlags);
                else if (bReal)
                    vpPlan = fftwf_plan_dft_c2r_1d(n, static_cast<fftwf_complex *>(vpIn), static_cast<float *>(vpOut), uFlags);
                else
                    vpPlan = fftwf_plan_dft_1d(n, static_cast<fftwf_complex *>(vpIn), static_cast<fftwf_complex *>(vpOut), iSign, uFlags);
                fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
            }
        }
        if constexpr (bDouble)
        {
            fftw_free(vpIn);
            fftw_free(vpOut);
        }
        else
        {
            fftwf_free(vpIn);
            fftwf_free(vpOut);
        }
        return vpPlan;
    }

    std::mutex Mutex;
    std::map<Key, void *> Plans;
};

template <class T>
bool Aligned(const T *tpA, const T *tpB)
{
    if constexpr (sizeof(T) == sizeof(double))
        return fftw_alignment_of(const_cast<double *>(tpA)) == 0 && fftw_alignment_of(const_cast<double *>(tpB)) == 0;
    else
        return fftwf_alignment_of(const_cast<float *>(tpA)) == 0 && fftwf_alignment_of(const_cast<float *>(tpB)) == 0;
}

void Execute(void *vpPlan, bool bReal, int iSign, double *dpIn, double *dpOut)
{
    fftw_plan p = static_cast<fftw_plan>(vpPlan);
    if (bReal && iSign < 0)
        fftw_execute_dft_r2c(p, dpIn, reinterpret_cast<fftw_complex *>(dpOut));
    else if (bReal)
        fftw_execute_dft_c2r(p, reinterpret_cast<fftw_complex *>(dpIn), dpOut);
    else
        fftw_execute_dft(p, reinterpret_cast<fftw_complex *>(dpIn), reinterpret_cast<fftw_complex *>(dpOut));
}

void Execute(void *vpPlan, bool bReal, int iSign, float *fpIn, float *fpOut)
{
    fftwf_plan p = static_cast<fftwf_plan>(vpPlan);
    if (bReal && iSign < 0)
        fftwf_execute_dft_r2c(p, fpIn, reinterpret_cast<fftwf_complex *>(fpOut));
    else if (bReal)
        fftwf_execute_dft_c2r(p, reinterpret_cast<fftwf_complex *>(fpIn), fpOut);
    else
        fftwf_execute_dft(p, reinterpret_cast<fftwf_complex *>(fpIn), reinterpret_cast<fftwf_complex *>(fpOut));
}

}  // namespace

template <class T>
VectorFFT<T>::~VectorFFT()
{
    Release();
}

template <class T>
VectorStatus VectorFFT<T>::Init(int iOrder, bool bRealSet, bool bCopies)
{
    Release();
    if (iOrder < 1 || iOrder > 26)
        return VectorStatus::BadSize;
    const int32_t n = int32_t(1) << iOrder;
    constexpr bool bDouble = sizeof(T) == sizeof(double);
    if (bCopies)
    {
        const size_t uiBytes = (bRealSet ? size_t(n) + 2 : 2 * size_t(n)) * sizeof(T);
        tpWork = static_cast<T *>(bDouble ? fftw_malloc(uiBytes) : fftwf_malloc(uiBytes));
        if (!tpWork)
            return VectorStatus::NoMemory;
    }
    clPlanCache &Cache = clPlanCache::Get();
    vpForward = Cache.Plan(bDouble, bRealSet, iOrder, FFTW_FORWARD, true);
    vpInverse = Cache.Plan(bDouble, bRealSet, iOrder, FFTW_BACKWARD, true);
    vpForwardU = Cache.Plan(bDouble, bRealSet, iOrder, FFTW_FORWARD, false);
    vpInverseU = Cache.Plan(bDouble, bRealSet, iOrder, FFTW_BACKWARD, false);
    if (!vpForward || !vpInverse || !vpForwardU || !vpInverseU)
    {
        Release();
        return VectorStatus::PlanFailed;
    }
    lSize = n;
    bReal = bRealSet;
    tScale = T(1) / T(n);
    return VectorStatus::Ok;
}

template <class T>
void VectorFFT<T>::Release()
{
    lSize = 0;
    vpForward = vpInverse = vpForwardU = vpInverseU = nullptr;
    if (tpWork)
    {
        if constexpr (sizeof(T) == sizeof(double))
            fftw_free(tpWork);
        else
            fftwf_free(tpWork);
        tpWork = nullptr;
    }
}

template <class T>
void VectorFFT<T>::Scale(T *tpData, int32_t lValues) const
{
    const T s = tScale;
    for (int32_t i = 0; i < lValues; ++i)
        tpData[i] *= s;
}

template <class T>
void VectorFFT<T>::ForwardReal(T *tpDst, const T *tpSrc, bool bScale)
{
    if (!Ready() || !bReal)
        return;
    T *tpIn = const_cast<T *>(tpSrc);  // FFTW keeps the source of r2c
    if (tpDst == tpSrc)
    {
        if (!tpWork)
            return;
        std::memcpy(tpWork, tpSrc, size_t(lSize) * sizeof(T));
        tpIn = tpWork;
    }
    Execute(Aligned(tpIn, tpDst) ? vpForward : vpForwardU, true, FFTW_FORWARD, tpIn, tpDst);
    if (bScale)
        Scale(tpDst, lSize + 2);
}

template <class T>
void VectorFFT<T>::InverseReal(T *tpDst, const T *tpSrc)
{
    if (!Ready() || !bReal || !tpWork)
        return;
    // c2r overwrites its input: run it on a copy.
    std::memcpy(tpWork, tpSrc, size_t(lSize + 2) * sizeof(T));
    tpWork[1] = 0;
    tpWork[lSize + 1] = 0;
    Execute(Aligned(tpWork, tpDst) ? vpInverse : vpInverseU, true, FFTW_BACKWARD, tpWork, tpDst);
}

template <class T>
void VectorFFT<T>::InverseRealOverwrite(T *tpDst, T *tpSrc)
{
    if (tpDst == tpSrc)
    {
        InverseReal(tpDst, tpSrc);
        return;
    }
    if (!Ready() || !bReal)
        return;
    tpSrc[1] = 0;
    tpSrc[lSize + 1] = 0;
    Execute(Aligned(tpSrc, tpDst) ? vpInverse : vpInverseU, true, FFTW_BACKWARD, tpSrc, tpDst);
}

template <class T>
void VectorFFT<T>::ForwardComplex(T *tpDst, const T *tpSrc, bool bScale)
{
    if (!Ready() || bReal)
        return;
    T *tpIn = const_cast<T *>(tpSrc);  // out of place: FFTW keeps the source
    if (tpDst == tpSrc)
    {
        if (!tpWork)
            return;
        std::memcpy(tpWork, tpSrc, 2 * size_t(lSize) * sizeof(T));
        tpIn = tpWork;
    }
    Execute(Aligned(tpIn, tpDst) ? vpForward : vpForwardU, false, FFTW_FORWARD, tpIn, tpDst);
    if (bScale)
        Scale(tpDst, 2 * lSize);
}

template <class T>
void VectorFFT<T>::InverseComplex(T *tpDst, const T *tpSrc)
{
    if (!Ready() || bReal)
        return;
    T *tpIn = const_cast<T *>(tpSrc);
    if (tpDst == tpSrc)
    {
        if (!tpWork)
            return;
        std::memcpy(tpWork, tpSrc, 2 * size_t(lSize) * sizeof(T));
        tpIn = tpWork;
    }
    Execute(Aligned(tpIn, tpDst) ? vpInverse : vpInverseU, false, FFTW_BACKWARD, tpIn, tpDst);
}

template class VectorFFT<float>;
template class VectorFFT<double>;

}  // namespace platform
