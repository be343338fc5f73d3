// Volume, phase, adaptive and hardware volume, loudness and channel gains on
// an initialised engine over the null back-end.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/matrix/MatrixTestSupport.h"

namespace
{
// The using-declarations republish base class members as public, so a test can flip a switch or
// read a gain without going through the engine's commands.
class VolumeEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::ApplyLoudness;
    using clTarvanelEngine::bAdaptiveVolume;
    using clTarvanelEngine::bLoudness;
    using clTarvanelEngine::bSpeakers;
    using clTarvanelEngine::bVolumeHw;
    using clTarvanelEngine::dAdaptiveGain;
    using clTarvanelEngine::dGainComp;
    using clTarvanelEngine::dLoudnessRangeHigh;
    using clTarvanelEngine::dLoudnessRangeLow;
    using clTarvanelEngine::iClipCount;
    using clTarvanelEngine::LoudnessHigh;
    using clTarvanelEngine::LoudnessHighOp;
    using clTarvanelEngine::LoudnessLow;
    using clTarvanelEngine::LoudnessLowOp;
    using clTarvanelEngine::VolumeRamp;

    // Counts the change notifications. The tests compare it before and after a call to tell a
    // notifying change from a silent one.
    int iNotified = 0;
    void SettingsChanged() override { iNotified++; }
};

// A source with a track gain of the test's choice.
class GainTransport : public clOneBitTransport
{
public:
    // In dB: 6.0 here becomes the factor 10^(6/20) = 1.99526 in dAdaptiveGain.
    double dTrackGain = 0.0;
    double GetGain() override { return dTrackGain; }
};

struct Volume : public ::testing::Test
{
    // Declared ahead of upEngine, so it is destroyed after the engine that was built on its raw
    // pointer.
    std::unique_ptr<clXmlElement> upElement = std::make_unique<clXmlElement>("engine");
    std::unique_ptr<VolumeEngine> upEngine;
    GainTransport Source;

    // Has to come first in a test, since upEngine is null until it has run. The limits and
    // switches under test come from the attributes in cpXml.
    void Start(const char *cpXml)
    {
        upElement->ParseString(clString(cpXml));
        upEngine = std::make_unique<VolumeEngine>(upElement.get());
        upEngine->Initialize(clString(""), false);
    }
    // The ramps' target gains of channels 0 .. 127.
    std::vector<double> RampGains()
    {
        std::vector<double> vec;
        for (auto &Ramp : upEngine->VolumeRamp)
            vec.push_back(Ramp.GetGain());
        return vec;
    }
};
}

TEST_F(Volume, ClampsStoresAndSkipsRepeats)
{
    // The limits are -50 and -2 dB, so the request for -80 is stored as -50 and the one for 3 as
    // -2.
    Start("<engine volume_max=\"-2\" volume_min=\"-50\"/>");
    EngineLog Lines;
    upEngine->SetVolume(-80.0, false, true);
    EXPECT_EQ(upEngine->GetVolume(nullptr), -50.0);
    upEngine->SetVolume(3.0, false, true);
    EXPECT_EQ(upEngine->GetVolume(nullptr), -2.0);
    EXPECT_EQ(upEngine->iNotified, 2);
    // Same volume and same polarity as stored: no second notification and no second log line, even
    // though notification is asked for.
    upEngine->SetVolume(-2.0, false, true);
    EXPECT_EQ(upEngine->iNotified, 2);
    EXPECT_EQ(Lines.Count(' ', "Set volume: -2 +"), 1u);
    // The volume repeats but the polarity changes, so this is applied and logged with a minus
    // sign. The last argument is false, so iNotified stays at 2.
    upEngine->SetVolume(-2.0, true, false);
    bool bInverted = false;
    EXPECT_EQ(upEngine->GetVolume(&bInverted), -2.0);
    EXPECT_TRUE(bInverted);
    EXPECT_EQ(Lines.Count(' ', "Set volume: -2 -"), 1u);
    EXPECT_EQ(upEngine->iNotified, 2);
    // Every ramp carries the negated gain.
    for (double dGain : RampGains())
        ASSERT_EQ(dGain, -std::pow(10.0, -2.0 / 20.0));
    // DC through a ramp settles at the gain.
    upEngine->VolumeRamp[5].SetSize(64);
    // Starts the ramp at its own target. Only the last of the 256 samples is checked: 0.5 times
    // -0.794328, about -0.397164.
    upEngine->VolumeRamp[5].ResetTo(upEngine->VolumeRamp[5].GetGain());
    std::vector<double> vecDC(256, 0.5);
    upEngine->VolumeRamp[5].Process(vecDC.data(), 256);
    EXPECT_NEAR(vecDC.back(), -0.5 * std::pow(10.0, -2.0 / 20.0), 1e-15);
}

TEST_F(Volume, DisabledControlIgnoresRequests)
{
    // Equal limits of 0 switch the volume control off, so the request below changes nothing, logs
    // nothing and notifies nobody.
    Start("<engine volume_max=\"0\" volume_min=\"0\"/>");
    EngineLog Lines;
    upEngine->SetVolume(-10.0, true, true);
    EXPECT_EQ(upEngine->GetVolume(nullptr), 0.0);
    EXPECT_TRUE(Lines.Lines().empty());
    EXPECT_EQ(upEngine->iNotified, 0);
}

TEST_F(Volume, AdaptiveGainUnderTheCeiling)
{
    Start("<engine volume_adaptive=\"1\" gain_comp=\"-6\"/>");
    upEngine->Transport = &Source;
    Source.dTrackGain = 6.0;
    EngineLog Lines;
    // The request is kept as -3 dB for GetVolume, while the ramps get the limited -6 dB,
    // multiplied by dGainComp.
    upEngine->SetVolume(-3.0, false, false);
    EXPECT_EQ(upEngine->GetVolume(nullptr), -3.0);
    EXPECT_EQ(upEngine->dAdaptiveGain, std::pow(10.0, 6.0 / 20.0));
    EXPECT_EQ(Lines.Count('#', "Limiting volume to -6"), 1u);
    EXPECT_EQ(Lines.Count('~', "Adaptive transport gain: 6 dB (1.99526)"), 1u);
    EXPECT_EQ(RampGains()[0], std::pow(10.0, -6.0 / 20.0) * upEngine->dGainComp);
    // A gain of 0 dB or less leaves the request as it is.
    Source.dTrackGain = -4.0;
    // With a track gain of -4 dB the ramps get the plain -1 dB, a factor of 0.891251, again
    // multiplied by dGainComp.
    upEngine->SetVolume(-1.0, false, false);
    EXPECT_EQ(RampGains()[127], std::pow(10.0, -1.0 / 20.0) * upEngine->dGainComp);
    // Adaptive volume off: gain 1.0.
    upEngine->bAdaptiveVolume = false;
    // Called directly because -1 dB is already the stored volume, and SetVolume skips a repeat.
    upEngine->ApplyVolume(-1.0, false, false);
    EXPECT_EQ(upEngine->dAdaptiveGain, 1.0);
}

TEST_F(Volume, HardwareRangeOfZeroLeavesItAllToSoftware)
{
    Start("<engine volume_hw=\"1\"/>");
    EngineLog Lines;
    upEngine->SetVolume(-12.0, false, false);
    // The request is split into a hardware and a software part. With no hardware range all -12 dB
    // fall to the ramps, a factor of about 0.251189.
    EXPECT_EQ(Lines.Count(' ', "\thardware: 0  software: -12"), 1u);
    EXPECT_NEAR(RampGains()[3], std::pow(10.0, -12.0 / 20.0), 1e-15);
}

TEST_F(Volume, ChannelGainsApplyWithSpeakers)
{
    Start("<engine/>");
    // At 0 dB the volume's own factor is 1.0, so the ramps show the channel gains alone.
    upEngine->SetVolume(0.0, false, false);
    // Two entries more than the 128 channels: the call has to cope with a longer array, and
    // channel 127 still gets its own -6 dB.
    std::vector<double> vecGains(130, -6.0);
    vecGains[0] = 0.0;
    vecGains[129] = -40.0;
    upEngine->SetChannelGains(vecGains.data(), vecGains.size(), true);
    EXPECT_EQ(upEngine->iNotified, 1);
    EXPECT_EQ(upEngine->ChannelGain[127].dGain, std::pow(10.0, -6.0 / 20.0));
    EXPECT_EQ(RampGains()[1], 1.0);  // speakers off: stored only
    upEngine->bSpeakers = true;
    // A shorter array changes only the channels it covers: 0 to 2 get new gains and channel 3
    // keeps its -6 dB.
    const double dpThree[] = {-1.0, -2.0, -3.0};
    upEngine->SetChannelGains(dpThree, 3, false);
    const std::vector<double> vecRamps = RampGains();
    EXPECT_EQ(vecRamps[2], std::pow(10.0, -3.0 / 20.0));
    EXPECT_EQ(vecRamps[3], std::pow(10.0, -6.0 / 20.0));
    EXPECT_EQ(upEngine->iNotified, 1);
    upEngine->iClipCount = 7;
    // Applying a volume also clears the clip count. Polarity and channel gain combine: 0 dB
    // inverted with -1 dB on channel 0 gives -0.891251.
    upEngine->ApplyVolume(0.0, true, true);
    EXPECT_EQ(upEngine->iClipCount.load(), 0);
    EXPECT_EQ(RampGains()[0], -std::pow(10.0, -1.0 / 20.0));
}

TEST_F(Volume, LoudnessBoostFollowsTheVolume)
{
    Start("<engine/>");
    upEngine->bLoudness = true;
    upEngine->dLoudnessRangeLow = -40.0;
    upEngine->dLoudnessRangeHigh = -10.0;
    upEngine->LoudnessLow = {2, 100.0 / 24000.0, 1.0, 8.0};       // peaking by Q at 100 Hz
    upEngine->LoudnessHigh = {0, 10000.0 / 24000.0, 1.0, 4.0};    // high shelf at 10 kHz
    // The factor falls in a straight line from 1 at the low end of the range to 0 at the high end,
    // and is held at 1 below it. At -25 dB it is (-10 + 25) / 30 = 0.5, so the boosts are 4 and 2
    // dB.
    for (const auto &[dVolume, dFactor] : std::vector<std::pair<double, double>>{{-50, 1}, {-40, 1}, {-25, 0.5}, {-10, 0}})
    {
        upEngine->ApplyLoudness(dVolume);
        ASSERT_NE(upEngine->LoudnessLowOp[1], nullptr);
        EXPECT_EQ(upEngine->LoudnessLowOp[2], nullptr);  // the null back-end has two channels
        for (int iSide = 0; iSide < 2; iSide++)
        {
            clDSPOp *pOp = iSide == 0 ? upEngine->LoudnessLowOp[1] : upEngine->LoudnessHighOp[1];
            // A unit impulse filtered in place becomes the impulse response, from which GainDb
            // reads the gain at one frequency. 32768 samples, about 0.68 s at 48 kHz, let the 100
            // Hz filter ring out.
            std::vector<double> vecH(1 << 15, 0.0);
            vecH[0] = 1.0;
            pOp->IIRFilterBiquad(vecH.data(), static_cast<int32_t>(vecH.size()));
            // The peaking filter has its full gain at its centre; the shelf is measured far above
            // its 10 kHz corner, where it has levelled off.
            const double dHz = iSide == 0 ? 100.0 : 23000.0;
            const double dBoost = (iSide == 0 ? 8.0 : 4.0) * dFactor;
            EXPECT_NEAR(GainDb(vecH, dHz, 48000), dBoost, 0.01) << dVolume << " side " << iSide;
        }
    }
}
