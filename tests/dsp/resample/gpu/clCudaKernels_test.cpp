// The kernels' arithmetic, run through the fake's launches, against plain
// loops written from the formulas; the fake's transforms against a direct DFT.

#include "dsp/resample/gpu/clCudaKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/resample/gpu/GpuTestSupport.h"

namespace
{

class KernelTest : public GpuEnvironment
{
protected:
    void SetUp() override
    {
        GpuEnvironment::SetUp();
        ASSERT_EQ(Fake.StreamCreate(Launch.pStream), 0);
        Launch.iThreads = 128;
    }

    void TearDown() override
    {
        for (void *p : Blocks)
            Fake.Free(p);
        Fake.StreamDestroy(Launch.pStream);
        GpuEnvironment::TearDown();
    }

    // A device copy of Host.
    template <class T>
    T *Upload(const std::vector<T> &Host)
    {
        void *p = nullptr;
        EXPECT_EQ(Fake.Malloc(p, Host.size() * sizeof(T)), 0);
        Blocks.push_back(p);
        EXPECT_EQ(Fake.Memcpy(p, Host.data(), Host.size() * sizeof(T), eCudaCopy::HostToDevice), 0);
        return static_cast<T *>(p);
    }

    template <class T>
    std::vector<T> Download(const T *p, size_t n)
    {
        std::vector<T> Host(n);
        EXPECT_EQ(Fake.Memcpy(Host.data(), p, n * sizeof(T), eCudaCopy::DeviceToHost), 0);
        return Host;
    }

    clCudaLaunch Launch;
    std::vector<void *> Blocks;
};

// The bits of a value, so that results compare exactly (and NaN with NaN).
template <class T>
std::vector<uint64_t> Bits(const std::vector<T> &v)
{
    std::vector<uint64_t> Out;
    for (T t : v)
    {
        uint64_t u = 0;
        std::memcpy(&u, &t, sizeof(T));
        Out.push_back(u);
    }
    return Out;
}

}  // namespace

TEST(CudaKernelGrid, CoversEveryElement)
{
    const struct
    {
        int32_t n, iThreads, iWant;
    } Cases[] = {{1, 128, 1}, {128, 128, 1}, {129, 128, 2}, {1000, 256, 4}, {INT32_MAX, 1024, 2097152}, {7, 1, 7}};
    for (const auto &c : Cases)
        EXPECT_EQ(CudaKernel::GridSize(c.n, c.iThreads), c.iWant) << c.n << " / " << c.iThreads;
}

TEST_F(KernelTest, MulAccAgainstFusedLoop)
{
    const int32_t lTaps = 37, lOutputs = 300;
    const std::vector<double> Coeffs = RandomVector<double>(size_t(lTaps) * 4, 1);
    const std::vector<double> Samples = RandomVector<double>(size_t(lOutputs + lTaps), 2);
    std::vector<float> FloatSamples(Samples.begin(), Samples.end());
    const double *dpCoeffs = Upload(Coeffs);
    const double *dpSamples = Upload(Samples);
    const float *fpSamples = Upload(FloatSamples);
    // Output i reads samples from i against row i mod 4.
    std::vector<clCudaItem> DoubleItems, FloatItems;
    for (int32_t i = 0; i < lOutputs; i++)
    {
        DoubleItems.push_back({dpSamples + i, dpCoeffs + (i % 4) * lTaps});
        FloatItems.push_back({fpSamples + i, dpCoeffs + (i % 4) * lTaps});
    }
    for (int32_t lUseTaps : {lTaps, 1, 0, -3})
    {
        std::vector<double> WantD(static_cast<size_t>(lOutputs));
        std::vector<float> WantF(static_cast<size_t>(lOutputs));
        for (int32_t i = 0; i < lOutputs; i++)
        {
            double dSum = 0, dSumF = 0;
            for (int32_t k = 0; k < lUseTaps; k++)
            {
                dSum = std::fma(Samples[size_t(i + k)], Coeffs[size_t((i % 4) * lTaps + k)], dSum);
                dSumF = std::fma(double(FloatSamples[size_t(i + k)]), Coeffs[size_t((i % 4) * lTaps + k)], dSumF);
            }
            WantD[size_t(i)] = dSum;
            WantF[size_t(i)] = float(dSumF);
        }
        double *dpOut = Upload(std::vector<double>(size_t(lOutputs), 99.0));
        float *fpOut = Upload(std::vector<float>(size_t(lOutputs), 99.0f));
        ASSERT_EQ(Fake.MulAccDouble(Launch, dpOut, Upload(DoubleItems), lUseTaps, lOutputs), 0);
        ASSERT_EQ(Fake.MulAccFloat(Launch, fpOut, Upload(FloatItems), lUseTaps, lOutputs), 0);
        EXPECT_EQ(Bits(Download(dpOut, size_t(lOutputs))), Bits(WantD)) << lUseTaps << " taps";
        EXPECT_EQ(Bits(Download(fpOut, size_t(lOutputs))), Bits(WantF)) << lUseTaps << " taps";
    }
    // Each step is fused: -1 + (1 + 2^-30)^2 keeps the product's last bit.
    const double dX = 1.0 + std::ldexp(1.0, -30);
    const std::vector<double> X = {-1.0, dX}, H = {1.0, dX};
    const double *dpX = Upload(X), *dpH = Upload(H);
    double *dpOut = Upload(std::vector<double>(1));
    ASSERT_EQ(Fake.MulAccDouble(Launch, dpOut, Upload(std::vector<clCudaItem>{{dpX, dpH}}), 2, 1), 0);
    EXPECT_EQ(Download(dpOut, 1)[0], std::ldexp(1.0, -29) + std::ldexp(1.0, -60));
}

TEST_F(KernelTest, ElementWiseKernelsAgainstLoops)
{
    const int32_t n = 1000;
    const std::vector<double> A = RandomVector<double>(size_t(2 * n), 3), B = RandomVector<double>(size_t(2 * n), 4);
    const std::vector<float> Af(A.begin(), A.end()), Bf(B.begin(), B.end());
    const double dScale = 1.0 / 3.0;
    std::vector<double> Want(size_t(2 * n));
    std::vector<float> WantF(size_t(2 * n));

    // (a + b) * s, a * b, a + b, a * s over n doubles.
    for (int32_t i = 0; i < n; i++)
        Want[size_t(i)] = (A[size_t(i)] + B[size_t(i)]) * dScale;
    double *dpA = Upload(A);
    ASSERT_EQ(Fake.AddMul(Launch, dpA, Upload(B), dScale, n), 0);
    EXPECT_EQ(Bits(Download(dpA, size_t(n))), Bits(std::vector<double>(Want.begin(), Want.begin() + n)));

    for (int32_t i = 0; i < n; i++)
        Want[size_t(i)] = A[size_t(i)] * B[size_t(i)];
    dpA = Upload(A);
    ASSERT_EQ(Fake.VecMul(Launch, dpA, Upload(B), n), 0);
    EXPECT_EQ(Bits(Download(dpA, size_t(n))), Bits(std::vector<double>(Want.begin(), Want.begin() + n)));

    for (int32_t i = 0; i < n; i++)
        Want[size_t(i)] = A[size_t(i)] + B[size_t(i)];
    dpA = Upload(A);
    ASSERT_EQ(Fake.AddDouble(Launch, dpA, Upload(B), n), 0);
    EXPECT_EQ(Bits(Download(dpA, size_t(n))), Bits(std::vector<double>(Want.begin(), Want.begin() + n)));

    for (int32_t i = 0; i < n; i++)
        WantF[size_t(i)] = Af[size_t(i)] + Bf[size_t(i)];
    float *fpA = Upload(Af);
    ASSERT_EQ(Fake.AddFloat(Launch, fpA, Upload(Bf), n), 0);
    EXPECT_EQ(Bits(Download(fpA, size_t(n))), Bits(std::vector<float>(WantF.begin(), WantF.begin() + n)));

    for (int32_t i = 0; i < n; i++)
        Want[size_t(i)] = A[size_t(i)] * dScale;
    dpA = Upload(A);
    ASSERT_EQ(Fake.ScaleDouble(Launch, dpA, dScale, n), 0);
    EXPECT_EQ(Bits(Download(dpA, size_t(n))), Bits(std::vector<double>(Want.begin(), Want.begin() + n)));

    // Single samples scaled in double, then rounded.
    for (int32_t i = 0; i < n; i++)
        WantF[size_t(i)] = float(double(Af[size_t(i)]) * dScale);
    fpA = Upload(Af);
    ASSERT_EQ(Fake.ScaleFloat(Launch, fpA, dScale, n), 0);
    EXPECT_EQ(Bits(Download(fpA, size_t(n))), Bits(std::vector<float>(WantF.begin(), WantF.begin() + n)));
}

TEST_F(KernelTest, ComplexProductAgainstStdComplex)
{
    const int32_t n = 513;
    const std::vector<double> A = RandomVector<double>(size_t(2 * n), 5), B = RandomVector<double>(size_t(2 * n), 6);
    const std::vector<float> Af(A.begin(), A.end()), Bf(B.begin(), B.end());
    const double dScale = 1.0 / 1024;
    double *dpA = Upload(A);
    float *fpA = Upload(Af);
    ASSERT_EQ(Fake.CplxMulDouble(Launch, dpA, Upload(B), dScale, n), 0);
    ASSERT_EQ(Fake.CplxMulFloat(Launch, fpA, Upload(Bf), float(dScale), n), 0);
    const std::vector<double> Got = Download(dpA, size_t(2 * n));
    const std::vector<float> GotF = Download(fpA, size_t(2 * n));
    for (int32_t i = 0; i < n; i++)
    {
        // The product in long double; the kernel rounds each term once.
        const long double Ar = A[size_t(2 * i)], Ai = A[size_t(2 * i + 1)];
        const long double Br = B[size_t(2 * i)], Bi = B[size_t(2 * i + 1)];
        const long double Re = (Ar * Br - Ai * Bi) * dScale, Im = (Ai * Br + Ar * Bi) * dScale;
        EXPECT_NEAR(double(Got[size_t(2 * i)]), double(Re), 4e-16 * dScale * 4) << i;
        EXPECT_NEAR(double(Got[size_t(2 * i + 1)]), double(Im), 4e-16 * dScale * 4) << i;
        const float fAr = Af[size_t(2 * i)], fAi = Af[size_t(2 * i + 1)];
        const float fBr = Bf[size_t(2 * i)], fBi = Bf[size_t(2 * i + 1)];
        EXPECT_EQ(GotF[size_t(2 * i)], (fAr * fBr - fAi * fBi) * float(dScale)) << i;
        EXPECT_EQ(GotF[size_t(2 * i + 1)], (fAi * fBr + fAr * fBi) * float(dScale)) << i;
        EXPECT_NEAR(GotF[size_t(2 * i)], double(Re), 3e-7 * dScale * 4) << i;
    }
}

TEST_F(KernelTest, LaunchRule)
{
    std::vector<double> Host(300, 2.0);
    double *dpA = Upload(Host);
    // No elements: nothing runs, nothing fails, whatever the configuration.
    clCudaLaunch Empty = Launch;
    Empty.iThreads = 0;
    EXPECT_EQ(Fake.ScaleDouble(Empty, dpA, 3.0, 0), 0);
    EXPECT_EQ(Download(dpA, 1)[0], 2.0);
    // More threads than the device allows, or none: an invalid configuration.
    clCudaLaunch Wide = Launch;
    Wide.iThreads = 2048;
    EXPECT_EQ(Fake.ScaleDouble(Wide, dpA, 3.0, 300), 9);
    EXPECT_EQ(Fake.ScaleDouble(Empty, dpA, 3.0, 300), 9);
    // Reaching past the block is an illegal address and changes nothing.
    EXPECT_EQ(Fake.ScaleDouble(Launch, dpA, 3.0, 301), 700);
    EXPECT_EQ(Fake.ScaleDouble(Launch, Host.data(), 3.0, 300), 700);
    EXPECT_EQ(Download(dpA, 300), Host);
    // A destroyed stream is refused.
    CudaStream pGone = nullptr;
    ASSERT_EQ(Fake.StreamCreate(pGone), 0);
    ASSERT_EQ(Fake.StreamDestroy(pGone), 0);
    EXPECT_EQ(Fake.StreamDestroy(pGone), 400);
    clCudaLaunch Stale = Launch;
    Stale.pStream = pGone;
    EXPECT_EQ(Fake.ScaleDouble(Stale, dpA, 3.0, 300), 400);
    ASSERT_EQ(Fake.ScaleDouble(Launch, dpA, 3.0, 300), 0);
    EXPECT_EQ(Download(dpA, 300), std::vector<double>(300, 6.0));
    EXPECT_EQ(Fake.GetLastLaunchThreads(), 128);
}

TEST_F(KernelTest, CopiesCheckWhereTheirPointersLie)
{
    std::vector<double> Host(16, 1.0), Back(16);
    double *dpA = Upload(std::vector<double>(16, 0.0));
    const struct
    {
        void *pDst;
        const void *pSrc;
        size_t uBytes;
        eCudaCopy eKind;
        int32_t iWant;
    } Cases[] = {
        {dpA, Host.data(), 128, eCudaCopy::HostToDevice, 0},
        {dpA, Host.data(), 136, eCudaCopy::HostToDevice, 1},  // past the block
        {Host.data(), dpA, 128, eCudaCopy::HostToDevice, 1},  // directions swapped
        {Back.data(), dpA, 128, eCudaCopy::DeviceToHost, 0},
        {dpA + 8, dpA, 64, eCudaCopy::DeviceToDevice, 0},
        {dpA + 9, dpA, 64, eCudaCopy::DeviceToDevice, 1},
        {dpA, Host.data(), 0, eCudaCopy::HostToDevice, 0},
    };
    for (const auto &c : Cases)
    {
        EXPECT_EQ(Fake.Memcpy(c.pDst, c.pSrc, c.uBytes, c.eKind), c.iWant) << c.uBytes;
        EXPECT_EQ(Fake.MemcpyAsync(c.pDst, c.pSrc, c.uBytes, c.eKind, Launch.pStream), c.iWant) << c.uBytes;
    }
    EXPECT_EQ(Back, Host);
    EXPECT_EQ(Fake.MemsetAsync(dpA, 0, 128, Launch.pStream), 0);
    EXPECT_EQ(Fake.Memset(dpA + 1, 0, 128), 1);
    EXPECT_EQ(Fake.Free(Host.data()), 1);
}

// The fake's transforms are cuFFT's: unnormalised real-to-complex and back.
TEST_F(KernelTest, TransformsAgainstDirectDft)
{
    for (int32_t iSize : {16, 30, 256})
    {
        const size_t uBins = size_t(iSize / 2 + 1);
        const std::vector<double> X = RandomVector<double>(size_t(iSize), uint32_t(iSize));
        std::vector<long double> Re(uBins), Im(uBins);
        for (size_t k = 0; k < uBins; k++)
            for (size_t t = 0; t < size_t(iSize); t++)
            {
                const long double dPhase = -2 * std::numbers::pi_v<long double> * (long double)(k * t % size_t(iSize)) / iSize;
                Re[k] += X[t] * std::cos(dPhase);
                Im[k] += X[t] * std::sin(dPhase);
            }
        CufftHandle hForward = -1, hInverse = -1, hForwardF = -1, hInverseF = -1;
        ASSERT_EQ(Fake.FftPlan1d(hForward, iSize, eCufftType::D2Z), 0);
        ASSERT_EQ(Fake.FftPlan1d(hInverse, iSize, eCufftType::Z2D), 0);
        ASSERT_EQ(Fake.FftPlan1d(hForwardF, iSize, eCufftType::R2C), 0);
        ASSERT_EQ(Fake.FftPlan1d(hInverseF, iSize, eCufftType::C2R), 0);
        ASSERT_EQ(Fake.FftSetStream(hForward, Launch.pStream), 0);

        double *dpX = Upload(X);
        double *dpSpec = Upload(std::vector<double>(2 * uBins));
        ASSERT_EQ(Fake.FftExecD2Z(hForward, dpX, dpSpec), 0);
        const std::vector<double> Spec = Download(dpSpec, 2 * uBins);
        for (size_t k = 0; k < uBins; k++)
        {
            EXPECT_NEAR(Spec[2 * k], double(Re[k]), 1e-12) << iSize << " bin " << k;
            EXPECT_NEAR(Spec[2 * k + 1], double(Im[k]), 1e-12) << iSize << " bin " << k;
        }
        double *dpBack = Upload(std::vector<double>(size_t(iSize)));
        ASSERT_EQ(Fake.FftExecZ2D(hInverse, dpSpec, dpBack), 0);
        const std::vector<double> Back = Download(dpBack, size_t(iSize));
        for (size_t t = 0; t < size_t(iSize); t++)
            EXPECT_NEAR(Back[t], X[t] * iSize, 1e-12 * iSize) << iSize << " sample " << t;

        const std::vector<float> Xf(X.begin(), X.end());
        float *fpX = Upload(Xf);
        float *fpSpec = Upload(std::vector<float>(2 * uBins));
        float *fpBack = Upload(std::vector<float>(size_t(iSize)));
        ASSERT_EQ(Fake.FftExecR2C(hForwardF, fpX, fpSpec), 0);
        const std::vector<float> SpecF = Download(fpSpec, 2 * uBins);
        for (size_t k = 0; k < uBins; k++)
            EXPECT_NEAR(SpecF[2 * k], double(Re[k]), 2e-5 * iSize) << iSize << " bin " << k;
        ASSERT_EQ(Fake.FftExecC2R(hInverseF, fpSpec, fpBack), 0);
        EXPECT_NEAR(Download(fpBack, 1)[0], Xf[0] * iSize, 1e-4 * iSize);

        // A plan of the other type, a short buffer or a destroyed plan fail.
        EXPECT_EQ(Fake.FftExecR2C(hForward, fpX, fpSpec), 1);
        EXPECT_EQ(Fake.FftExecD2Z(hForward, dpX + 1, dpSpec), 6);
        ASSERT_EQ(Fake.FftDestroy(hForward), 0);
        EXPECT_EQ(Fake.FftExecD2Z(hForward, dpX, dpSpec), 1);
        for (CufftHandle h : {hInverse, hForwardF, hInverseF})
            EXPECT_EQ(Fake.FftDestroy(h), 0);
    }
    EXPECT_EQ(Fake.GetLivePlans(), 0u);
}

TEST(CudaCheck, NamesTheCallAndItsCode)
{
    EXPECT_NO_THROW(CudaCheck(0, "x"));
    ExpectMessage<std::runtime_error>([] { CudaCheck(700, "clFilterCuda::Put(): cudaMemcpyAsync()"); },
                                      "clFilterCuda::Put(): cudaMemcpyAsync() error 700");
}
