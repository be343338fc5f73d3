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
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// d += a * g and the double dot product, AVX2 with FMA, four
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

// The fastest of VOLK's float dot-product kernels for this machine (aligned
// and any-address ones apart), timed on 4096 points at start-up and handed to
// VOLK's dispatcher through a configuration file in a temporary folder, as
// its profiler would; volk_32f_x2_dot_prod_32f then runs them without the
// name lookup of the _manual entry. Returns "<aligned>/<any address>".
inline const std::string &VolkBestDot()
{
    static const std::string strBest = [] {
        const volk_func_desc_t Desc = volk_32f_x2_dot_prod_32f_get_func_desc();
        float *fpA = static_cast<float *>(volk_malloc(sizeof(float) * 4100, volk_get_alignment()));
        float *fpB = static_cast<float *>(volk_malloc(sizeof(float) * 4100, volk_get_alignment()));
        for (int i = 0; i < 4100; i++)
        {
            fpA[i] = 0.5f + 0.001f * float(i % 97);
            fpB[i] = -0.25f + 0.001f * float(i % 89);
        }
        std::string strName[2] = {"generic", "generic"};
        double dBest[2] = {1e300, 1e300};
        for (size_t k = 0; k < Desc.n_impls; k++)
        {
            const int iAligned = Desc.impl_alignment[k] ? 0 : 1;
            double dTime = 1e300;
            for (int iRound = 0; iRound < 5; iRound++)
            {
                float fResult = 0;
                const auto Start = std::chrono::steady_clock::now();
                for (int i = 0; i < 200; i++)
                    volk_32f_x2_dot_prod_32f_manual(&fResult, fpA + iAligned, fpB, 4096, Desc.impl_names[k]);
                benchmark::DoNotOptimize(fResult);
                dTime = std::min(dTime, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
            }
            if (dTime < dBest[iAligned])
            {
                dBest[iAligned] = dTime;
                strName[iAligned] = Desc.impl_names[k];
            }
        }
        // A kernel for any address also serves aligned arrays.
        if (dBest[1] < dBest[0])
            strName[0] = strName[1];
        char cDir[] = "/tmp/volkconfig-XXXXXX";
        if (mkdtemp(cDir) != nullptr)
        {
            const std::string strSub = std::string(cDir) + "/volk", strFile = strSub + "/volk_config";
            mkdir(strSub.c_str(), 0700);
            if (FILE *pFile = std::fopen(strFile.c_str(), "w"))
            {
                std::fprintf(pFile, "volk_32f_x2_dot_prod_32f %s %s\n", strName[0].c_str(), strName[1].c_str());
                std::fclose(pFile);
                setenv("VOLK_CONFIGPATH", cDir, 1);
                float fResult = 0;
                volk_32f_x2_dot_prod_32f(&fResult, fpA, fpB, 4096);  // reads the configuration
                benchmark::DoNotOptimize(fResult);
            }
            std::remove(strFile.c_str());
            rmdir(strSub.c_str());
            rmdir(cDir);
        }
        volk_free(fpA);
        volk_free(fpB);
        return strName[0] + "/" + strName[1];
    }();
    return strBest;
}
