// Plain references shared by the benchmarks: AVX2 FMA loops (callers check
// the processor has them) and the fastest VOLK float dot-product kernel.
#pragma once

#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <volk/volk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

// The plain references: d += a * g and the dot product, AVX2 with FMA, four
// accumulators for the sum.
inline __attribute__((target("avx2,fma"))) void PlainMulAdd(float *d, const float *a, float g, int32_t n)
{
    const __m256 vg = _mm256_set1_ps(g);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(d + i, _mm256_fmadd_ps(_mm256_loadu_ps(a + i), vg, _mm256_loadu_ps(d + i)));
    for (; i < n; i++)
        d[i] = std::fma(a[i], g, d[i]);
}

inline __attribute__((target("avx2,fma"))) void PlainMulAdd(double *d, const double *a, double g, int32_t n)
{
    const __m256d vg = _mm256_set1_pd(g);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(d + i, _mm256_fmadd_pd(_mm256_loadu_pd(a + i), vg, _mm256_loadu_pd(d + i)));
    for (; i < n; i++)
        d[i] = std::fma(a[i], g, d[i]);
}

inline __attribute__((target("avx2,fma"))) double PlainDot(const double *a, const double *b, int32_t n)
{
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        s0 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i), s0);
        s1 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i + 4), _mm256_loadu_pd(b + i + 4), s1);
        s2 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i + 8), _mm256_loadu_pd(b + i + 8), s2);
        s3 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i + 12), _mm256_loadu_pd(b + i + 12), s3);
    }
    alignas(32) double dSum[4];
    _mm256_store_pd(dSum, _mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3)));
    double d = dSum[0] + dSum[1] + dSum[2] + dSum[3];
    for (; i < n; i++)
        d += a[i] * b[i];
    return d;
}

// The fastest of VOLK's float dot-product kernels for this machine, timed
// on 4096 aligned points.
inline const char *VolkBestDot()
{
    static const char *cpBest = [] {
        const volk_func_desc_t Desc = volk_32f_x2_dot_prod_32f_get_func_desc();
        float *fpA = static_cast<float *>(volk_malloc(sizeof(float) * 4096, volk_get_alignment()));
        float *fpB = static_cast<float *>(volk_malloc(sizeof(float) * 4096, volk_get_alignment()));
        for (int i = 0; i < 4096; i++)
        {
            fpA[i] = 0.5f + 0.001f * float(i % 97);
            fpB[i] = -0.25f + 0.001f * float(i % 89);
        }
        const char *cpName = "generic";
        double dBest = 1e300;
        for (size_t k = 0; k < Desc.n_impls; k++)
        {
            double dTime = 1e300;
            for (int iRound = 0; iRound < 5; iRound++)
            {
                float fResult = 0;
                const auto Start = std::chrono::steady_clock::now();
                for (int i = 0; i < 200; i++)
                    volk_32f_x2_dot_prod_32f_manual(&fResult, fpA, fpB, 4096, Desc.impl_names[k]);
                benchmark::DoNotOptimize(fResult);
                dTime = std::min(dTime, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
            }
            if (dTime < dBest)
            {
                dBest = dTime;
                cpName = Desc.impl_names[k];
            }
        }
        volk_free(fpA);
        volk_free(fpB);
        return cpName;
    }();
    return cpBest;
}
