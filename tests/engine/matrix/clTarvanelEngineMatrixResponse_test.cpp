// The matrix profile commands: switching the profile, and the measured
// response of a pipeline against flat chains, gains and a biquad's
// closed-form response.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"

namespace matrixresponsetest
{

constexpr size_t sizePoints = 1048577;
constexpr double dPi = 3.14159265358979323846;

class ResponseEngine : public clIdleThreadEngine
{
public:
    using clIdleThreadEngine::clIdleThreadEngine;
    using clTarvanelEngine::ProcessList;
    using clTarvanelEngine::strMatrixProfile;
};

// An initialised engine on the "engine" settings strXml.
struct ResponseFixture : public ::testing::Test
{
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<ResponseEngine> upEngine;

    void Start(const std::string &strXml)
    {
        upEngine.reset();
        upElement = std::make_unique<clXmlElement>("engine");
        upElement->ParseString(clString(strXml.c_str()));
        upEngine = std::make_unique<ResponseEngine>(upElement.get());
        upEngine->Initialize(clString(""), false);
    }
    void SetUp() override { Start("<engine/>"); }

    // The points of channel uChannel for the matrix element strMatrix.
    std::vector<MatrixResponsePoint> Measure(const std::string &strMatrix, uint32_t uChannel = 0)
    {
        clXmlElement Matrix("matrix");
        Matrix.ParseString(clString(strMatrix.c_str()));
        std::vector<MatrixResponsePoint> vecPoints;
        upEngine->MatrixGetResponse(&Matrix, uChannel, vecPoints);
        return vecPoints;
    }
    // The playback thread as Play starts it.
    void StartThread()
    {
        upEngine->SetState(ENGINE_PLAYING);
        upEngine->bRunning = true;
        upEngine->Create(nullptr);
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (upEngine->iThreadRuns == 0 && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(upEngine->iThreadRuns, 1);
    }
};

std::string Number(double dValue)
{
    char cText[40];
    std::snprintf(cText, sizeof(cText), "%.17g", dValue);
    return cText;
}

TEST_F(ResponseFixture, FlatChainsGiveTheirGainAtEveryPoint)
{
    const struct
    {
        const char *cpMatrix;
        uint32_t uChannel;
        double dLevel;  // dB at every point
    } Cases[] = {
        {"<matrix/>", 0, 0.0},
        {"<matrix><pipeline channel=\"3\" gain=\"L0.5\"/></matrix>", 3, 20.0 * std::log10(0.5)},
        {"<matrix><pipeline channel=\"5\" gain=\"-12\"/></matrix>", 5, -12.0},
        // Nothing comes through: every bin reads -300 dB, never -inf.
        {"<matrix><pipeline channel=\"0\" gain=\"L0\"/></matrix>", 0, -300.0},
        // Another channel's gain does not apply.
        {"<matrix><pipeline channel=\"1\" gain=\"L0.5\"/></matrix>", 2, 0.0},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpMatrix);
        const std::vector<MatrixResponsePoint> vecPoints = Measure(Case.cpMatrix, Case.uChannel);
        ASSERT_EQ(vecPoints.size(), sizePoints);
        double dWorstLevel = 0.0;
        double dWorstPhase = 0.0;
        for (const MatrixResponsePoint &Point : vecPoints)
        {
            dWorstLevel = std::max(dWorstLevel, std::abs(Point.dLevel - Case.dLevel));
            dWorstPhase = std::max(dWorstPhase, std::abs(Point.dPhase));
        }
        EXPECT_LE(dWorstLevel, 1e-9);
        EXPECT_EQ(dWorstPhase, 0.0);
    }
}

TEST_F(ResponseFixture, AxisRunsFromZeroAndEarlierPointsStayInFront)
{
    std::vector<MatrixResponsePoint> vecPoints = {{-1.0, 1.0, 2.0}, {-2.0, 3.0, 4.0}};
    clXmlElement Matrix("matrix");
    upEngine->MatrixGetResponse(&Matrix, 0, vecPoints);
    ASSERT_EQ(vecPoints.size(), sizePoints + 2);
    EXPECT_EQ(vecPoints[0].dFrequency, -1.0);
    EXPECT_EQ(vecPoints[1].dPhase, 4.0);
    EXPECT_EQ(vecPoints[2].dFrequency, 0.0);
    EXPECT_DOUBLE_EQ(vecPoints[3].dFrequency, 50000.0 / 1048577.0);
    EXPECT_DOUBLE_EQ(vecPoints.back().dFrequency, 1048576.0 * 50000.0 / 1048577.0);
    EXPECT_LT(vecPoints.back().dFrequency, 50000.0 - 0.047);
}

// The DSP object's form for the scope: DSP_ACCELERATION and DSP_USE_IPP as
// given, the earlier values back afterwards.
class DSPFormGuard
{
public:
    DSPFormGuard(const char *cpAcceleration, const char *cpUseIPP)
    {
        for (auto &[cpName, optSaved] : Saved)
        {
            const char *cpOld = std::getenv(cpName);
            optSaved = cpOld != nullptr ? std::optional<std::string>(cpOld) : std::nullopt;
        }
        setenv("DSP_ACCELERATION", cpAcceleration, 1);
        setenv("DSP_USE_IPP", cpUseIPP, 1);
    }
    ~DSPFormGuard()
    {
        for (const auto &[cpName, optSaved] : Saved)
        {
            if (optSaved)
                setenv(cpName, optSaved->c_str(), 1);
            else
                unsetenv(cpName);
        }
    }

private:
    std::pair<const char *, std::optional<std::string>> Saved[2] = {{"DSP_ACCELERATION", {}}, {"DSP_USE_IPP", {}}};
};

// A peaking section from the audio-EQ cookbook, given as raw coefficients:
// the measured points follow H(e^jw) = B(z) / A(z) of the same numbers, and
// the level at the centre frequency is the section's gain. The phase is the
// same for every form of the DSP object, though the vector library's
// transforms have the other exponent sign than the portable ones (the engine
// picks the SSE form on AMD processors, the vector library's elsewhere).
TEST_F(ResponseFixture, BiquadFollowsItsClosedForm)
{
    const double dRate = 100000.0;
    const double dCentre = 1000.0;
    const double dQ = 2.0;
    const double dGainDb = 6.0;
    const double dA = std::pow(10.0, dGainDb / 40.0);
    const double dW0 = 2.0 * dPi * dCentre / dRate;
    const double dAlpha = std::sin(dW0) / (2.0 * dQ);
    const double dNorm = 1.0 + dAlpha / dA;
    const double b[3] = {(1.0 + dAlpha * dA) / dNorm, -2.0 * std::cos(dW0) / dNorm, (1.0 - dAlpha * dA) / dNorm};
    const double a[3] = {1.0, -2.0 * std::cos(dW0) / dNorm, (1.0 - dAlpha / dA) / dNorm};
    const std::string strProcess = "iir:type=biquad;b0=" + Number(b[0]) + ";b1=" + Number(b[1]) + ";b2=" +
                                   Number(b[2]) + ";a0=" + Number(a[0]) + ";a1=" + Number(a[1]) + ";a2=" + Number(a[2]);
    const auto Closed = [&](size_t sizeBin) {
        // Bin k of the 2^21-point transform lies at k / 2^21 of the rate.
        const long double ldW = 2.0L * 3.14159265358979323846264338327950288L * sizeBin / 2097152.0L;
        const std::complex<long double> Z1 = std::polar(1.0L, -ldW);
        const std::complex<long double> Z2 = Z1 * Z1;
        return ((long double)b[0] + (long double)b[1] * Z1 + (long double)b[2] * Z2) /
               (1.0L + (long double)a[1] * Z1 + (long double)a[2] * Z2);
    };
    const struct
    {
        const char *cpForm;
        const char *cpAcceleration;
        const char *cpUseIPP;
    } Forms[] = {{"vector library", "1", "1"}, {"SSE", "1", "0"}, {"portable", "0", "1"}};
    for (const auto &Form : Forms)
    {
        SCOPED_TRACE(Form.cpForm);
        const DSPFormGuard Guard(Form.cpAcceleration, Form.cpUseIPP);
        const std::vector<MatrixResponsePoint> vecPoints =
            Measure("<matrix><pipeline channel=\"2\" process=\"" + strProcess + "\"/></matrix>", 2);
        ASSERT_EQ(vecPoints.size(), sizePoints);
        double dWorstLevel = 0.0;
        double dWorstPhase = 0.0;
        for (size_t sizeBin = 0; sizeBin < sizePoints; sizeBin += 997)
        {
            const std::complex<long double> H = Closed(sizeBin);
            const double dLevel = double(20.0L * std::log10(std::abs(H)));
            dWorstLevel = std::max(dWorstLevel, std::abs(vecPoints[sizeBin].dLevel - dLevel));
            const double dPhaseError = std::remainder(vecPoints[sizeBin].dPhase - double(std::arg(H)), 2.0 * dPi);
            dWorstPhase = std::max(dWorstPhase, std::abs(dPhaseError));
        }
        EXPECT_LE(dWorstLevel, 0.01);
        EXPECT_LE(dWorstPhase, 1e-3);
        // Below the centre the peak lifts the phase: a lead, not a lag.
        EXPECT_GT(vecPoints[997].dPhase, 0.01);
        const size_t sizeCentre = size_t(std::lround(dCentre / dRate * 2097152.0));
        EXPECT_NEAR(vecPoints[sizeCentre].dLevel, dGainDb, 0.01);
        EXPECT_NEAR(vecPoints[0].dLevel, 0.0, 0.01);
    }
}

TEST_F(ResponseFixture, MeasurementStopsPlaybackAndRebuildsTheEnginesOwnPipelines)
{
    Start("<engine><matrix enabled=\"1\"><pipeline channel=\"0\" gain=\"L0.25\" "
          "process=\"iir:type=lp;f=5000\"/></matrix></engine>");
    upEngine->uBaseRate = 44100;
    upEngine->MatrixSetProfile("");
    ASSERT_EQ(upEngine->ProcessList[0].size(), 1u);
    const auto spOwn = upEngine->ProcessList[0][0];
    ASSERT_NO_FATAL_FAILURE(StartThread());

    // An out-of-range channel is refused before anything stops.
    std::vector<MatrixResponsePoint> vecPoints;
    EXPECT_EQ(EngineErrorText([&] { upEngine->MatrixGetResponse(nullptr, 128, vecPoints); }),
              "clTarvanelEngine::MatrixGetResponse(): channel out of range");
    EXPECT_EQ(upEngine->GetState(), ENGINE_PLAYING);
    EXPECT_TRUE(upEngine->bRunning);
    EXPECT_TRUE(vecPoints.empty());

    vecPoints = Measure("<matrix><pipeline channel=\"0\" gain=\"L0.5\"/></matrix>");
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOPPED);
    EXPECT_FALSE(upEngine->bRunning);
    // The measured chain was the given one: its gain, no plug-in.
    EXPECT_NEAR(vecPoints[12345].dLevel, 20.0 * std::log10(0.5), 1e-9);
    // Afterwards the settings' pipeline is back, built anew at the old rate.
    EXPECT_EQ(upEngine->GetBaseRate(), 44100u);
    EXPECT_EQ(upEngine->ChannelMap[0].dGain, 0.25);
    ASSERT_EQ(upEngine->ProcessList[0].size(), 1u);
    EXPECT_NE(upEngine->ProcessList[0][0], spOwn);
}

TEST_F(ResponseFixture, ProfilesSwitchAndAnUnknownNameStaysStored)
{
    Start("<engine><matrix enabled=\"1\"><pipeline channel=\"0\" gain=\"L0.5\"/></matrix>"
          "<matrix_profile name=\"warm\"><pipeline channel=\"0\" gain=\"L0.25\"/></matrix_profile></engine>");
    const struct
    {
        const char *cpName;
        double dGain;  // of pipeline 0 afterwards
        bool bFound;
    } Cases[] = {{"warm", 0.25, true}, {"", 0.5, true}, {"cold", 1.0, false}};
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpName);
        EngineLog Lines;
        const std::string strError = EngineErrorText([&] { EXPECT_TRUE(upEngine->MatrixSetProfile(Case.cpName)); });
        EXPECT_EQ(Lines.Count('&', std::string("Set matrix profile: ") + Case.cpName), 1u);
        if (Case.bFound)
            EXPECT_EQ(strError, "");
        else
        {
            EXPECT_EQ(strError.rfind("clTarvanelEngine::MatrixSetProfile(): ", 0), 0u) << strError;
            EXPECT_NE(strError.find("specified profile not found!"), std::string::npos) << strError;
        }
        EXPECT_EQ(std::string(upEngine->GetMatrixProfile().c_str()), Case.cpName);
        EXPECT_EQ(upEngine->ChannelMap[0].dGain, Case.dGain);
    }
}

}  // namespace matrixresponsetest
