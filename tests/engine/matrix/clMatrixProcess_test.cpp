// Equaliser files and process strings, on an engine of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/matrix/clMatrixPluginIIR.h"
#include "engine/matrix/clMatrixPluginRIAA.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/matrix/MatrixTestSupport.h"
#include "tests/system/TempFolder.h"

namespace
{
// Makes the engine's parser, plug-in lists and base rate public, so a test can set the rate
// directly and look at the lists afterwards.
class ProcessEngine : public clTestEngine
{
public:
    using clTarvanelEngine::ParseProcess;
    using clTarvanelEngine::ProcessList;
    using clTarvanelEngine::uBaseRate;
};

// Each test gets its own engine and folder from a new fixture, so gains and plug-in lists do not
// carry over from one test to the next.
struct EqualiserFiles : public ::testing::Test
{
    std::unique_ptr<ProcessEngine> upEngine = std::make_unique<ProcessEngine>();
    TempFolder Folder;

    std::string Write(const std::string &strName, const std::string &strText)
    {
        const std::string strPath = Folder.Path(strName);
        // Binary mode keeps carriage returns and other bytes exactly as given. The stream is a
        // temporary, closed at the end of the statement, so the text is on disk before the path is
        // used.
        std::ofstream(strPath, std::ios::binary) << strText;
        return strPath;
    }
    // LoadFilters' error text, "" when it returned true, "false" for false.
    std::string Load(uint32_t uPipeline, const std::string &strPath)
    {
        // The three outcomes stay distinct: true becomes "", false becomes "false", and a
        // clXMatrixPlugin gives its message. Other exceptions pass through to the test.
        try
        {
            return clMatrixPluginIIR::LoadFilters(*upEngine, uPipeline, clString(strPath.c_str())) ? "" : "false";
        }
        catch (const clXMatrixPlugin &X)
        {
            return X.what();
        }
    }
    // The filter specs a file logs.
    std::vector<std::string> LoggedSpecs(EngineLog &Lines, uint32_t uPipeline)
    {
        // The log must exist before the file is loaded. What remains after this head is the spec
        // with its quotation marks, as the expected lists show it.
        const std::string strHead = "Pipeline [" + std::to_string(uPipeline) + "] loaded parameters for filter spec: ";
        std::vector<std::string> vecSpecs;
        for (const auto &[cLevel, strText] : Lines.Lines())
            if (cLevel == ' ' && strText.rfind(strHead, 0) == 0)
                vecSpecs.push_back(strText.substr(strHead.size()));
        return vecSpecs;
    }
};
}

TEST_F(EqualiserFiles, LinesBecomeSpecs)
{
    // Thirteen of these lines yield a spec. Those that yield none have a first word other than
    // "Filter" plus a suffix, no colon, a leading blank, OFF in place of ON, or no usable type. In
    // filter 16 the OFF after the frequency ends the reading, so its Q is lost and only f=100
    // remains.
    const std::string strText =
        "Preamp\n"
        "Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.41\n"
        "Filter 2: ON LP Fc 80 Hz\n"
        "Filter 3: ON LPQ Fc 80 Hz Q 0.5\n"
        "Filter 4: ON LS Fc 100 Hz Gain 6 dB\n"
        "Filter 5: ON LS Fc 100 Hz Gain 6 dB Q 0.7\n"
        "Filter 6: ON NO Fc 50 Hz Q 5\n"
        "Filter 7: ON HS 12dB Fc 8000 Hz Gain -2 dB\n"
        "Filter 8:\tON\t6dB LSQ Fc 100 S 2\r\n"
        "Filter 9: ON PK Fc 100 Hz Gain 3 dB Q\n"
        "Filter: ON Modal Fc 1000 Hz Q 0.7\n"
        "Filter 12: ON AP Fc 1000 Hz Q 0.7\n"
        "FilterX: ON HPQ Fc 20\n"
        "Filt: ON PK Fc 1 Hz Q 1\n"
        "Filter PK Fc 100 Q 1\n"
        " Filter 13: ON PK Fc 100 Q 1\n"
        "Filter 14: OFF PK Fc 100 Hz Gain 3 dB Q 1\n"
        "Filter 15: ON None\n"
        "Filter 16: ON PK Fc 100 OFF Q 1\n"
        "Filter 17: ON Fc 5\n"
        "filter 18: ON PK Fc 100 Q 1\n";
    EngineLog Lines;
    // At rate 0 no design takes place, so specs that a working rate would refuse, such as a peak
    // without q, do not end the file early and the whole list can be checked at once.
    upEngine->uBaseRate = 0;
    ASSERT_EQ(Load(2, Write("eq.txt", strText)), "");
    // Defaults are written into the spec and can be joined by the line's own value. The notch has
    // q=50 followed by q=5, of which the parser keeps the last, and the shelf with q=0.7 still
    // carries s=0.9, which q overrides. A "Q" with nothing after it adds no parameter.
    EXPECT_EQ(LoggedSpecs(Lines, 2), (std::vector<std::string>{
                                         "\"iir:type=peak;f=100;g=-3.0;q=1.41;\"",
                                         "\"iir:type=lp;f=80;q=0.70710678118654746;\"",
                                         "\"iir:type=lp;f=80;q=0.5;\"",
                                         "\"iir:type=lshelf;f=100;g=6;s=0.9;\"",
                                         "\"iir:type=lshelf;f=100;g=6;q=0.7;s=0.9;\"",
                                         "\"iir:type=notch;q=50;f=50;q=5;\"",
                                         "\"iir:type=hshelf;f=8000;g=-2;s=1.0;\"",
                                         "\"iir:type=lshelf;f=100;q=0.70710678118654746;s=2;\"",
                                         "\"iir:type=peak;f=100;g=3;\"",
                                         "\"iir:type=peak;f=1000;q=0.7;\"",
                                         "\"iir:type=ap;f=1000;q=0.7;\"",
                                         "\"iir:type=hp;f=20;q=0.70710678118654746;\"",
                                         "\"iir:type=peak;f=100;\"",
                                     }));
    // Unconfigured filters from a file are not appended, so the list stays empty.
    EXPECT_TRUE(upEngine->ProcessList[2].empty());
}

TEST_F(EqualiserFiles, PreampLinesScaleThePipelineGain)
{
    EngineLog Lines;
    upEngine->uBaseRate = 48000;
    ASSERT_EQ(Load(3, Write("pre.txt", "Preamp: -6 dB\n")), "");
    // The gain is kept as a linear factor: 10^(-6/20) = 0.5012.
    EXPECT_NEAR(upEngine->ChannelMap[3].dGain, 0.50118723362727224, 1e-15);
    EXPECT_EQ(Lines.Count(' ', "Pipeline [3] gain adjustment of -6 -> -6"), 1u);
    // Adjustments add up in decibels across lines and across files: -6 + 1.5 + 2 = -2.5. The log
    // shows the line's own step first and then the running total.
    ASSERT_EQ(Load(3, Write("pre2.txt", "Preamp: 1.5 dB\nPreamp: 2 dB\n")), "");
    EXPECT_NEAR(upEngine->ChannelMap[3].dGain, std::pow(10.0, -2.5 / 20), 1e-15);
    EXPECT_EQ(Lines.Count(' ', "Pipeline [3] gain adjustment of 2 -> -2.5"), 1u);
    EXPECT_TRUE(upEngine->ProcessList[3].empty());

    // A line of more than 4095 bytes goes on as a further line.
    std::string strLong = "Preamp: -1 dB";
    // Blanks pad the first part to exactly 4095 bytes, so the second "Preamp" starts the next
    // piece and is read as a line of its own. Both count, -1 - 2 = -3 dB.
    strLong.resize(4095, ' ');
    strLong += "Preamp: -2 dB" + std::string(900, ' ') + "\n";
    upEngine->ChannelMap[4].dGain = 1.0;
    ASSERT_EQ(Load(4, Write("long.txt", strLong)), "");
    EXPECT_NEAR(upEngine->ChannelMap[4].dGain, std::pow(10.0, -3.0 / 20), 1e-15);

    // At rate 0 only the gain applies.
    upEngine->uBaseRate = 0;
    upEngine->ChannelMap[5].dGain = 1.0;
    ASSERT_EQ(Load(5, Write("both.txt", "Preamp: -6 dB\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\n")), "");
    EXPECT_NEAR(upEngine->ChannelMap[5].dGain, 0.50118723362727224, 1e-15);
    EXPECT_TRUE(upEngine->ProcessList[5].empty());
}

TEST_F(EqualiserFiles, BadLinesFailTheFileAndKeepEarlierGains)
{
    upEngine->uBaseRate = 48000;
    const std::string strPrefix = "clMatrixPluginIIR::LoadFilters(): ";
    // Errors from the plug-in's constructor and from number conversion both come out behind the
    // LoadFilters prefix, so the text can name two functions in a row.
    const struct
    {
        const char *cpLine;
        std::string strError;
    } Cases[] = {
        {"Filter 5: ON PK Fc 100 Hz Gain 3 dB", strPrefix + "clMatrixPluginIIR::clMatrixPluginIIR(): missing bw/q/s parameter"},
        {"Filter 6: ON PK Fc 100 Hz Gain -3 dB Q", strPrefix + "clMatrixPluginIIR::clMatrixPluginIIR(): missing bw/q/s parameter"},
        {"Filter 7: ON PK Fc 100 Hz Gain loud dB Q 1", strPrefix + "clString::ToDouble(): not a double"},
        {"Preamp: much", strPrefix + "clString::ToDouble(): not a double"},
    };
    for (uint32_t u = 0; u < std::size(Cases); u++)
    {
        upEngine->ChannelMap[u].dGain = 1.0;
        // Two good lines come before the bad one. The preamplifier gain has already been applied
        // and stays, while the valid filter is not appended, because sections reach the list only
        // once the whole file has been read.
        const std::string strText = std::string("Preamp: -6 dB\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\n") + Cases[u].cpLine + "\n";
        EXPECT_EQ(Load(u, Write("bad" + std::to_string(u) + ".txt", strText)), Cases[u].strError) << Cases[u].cpLine;
        EXPECT_NEAR(upEngine->ChannelMap[u].dGain, 0.50118723362727224, 1e-15);
        EXPECT_TRUE(upEngine->ProcessList[u].empty());
    }
    // A file that cannot be opened is reported by the return value, not by an exception.
    EXPECT_EQ(Load(0, Folder.Path("missing.txt")), "false");
}

TEST_F(EqualiserFiles, FilterLinesBecomeOneCascade)
{
    upEngine->uBaseRate = 48000;
    const double dpFc[] = {31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    std::string strText;
    std::vector<std::unique_ptr<clMatrixPluginIIR>> vecSingles;
    for (int i = 0; i < 10; i++)
    {
        // Even bands rise and odd ones start lower, with half a decibel more for each step: 4,
        // -2.5, 5, -1.5 and so on up to 1.5 in the last band.
        const double dGain = (i % 2 ? -3.0 : 4.0) + 0.5 * i;
        // The same rounded text goes into the file and into the single plug-ins, so both sides
        // parse identical numbers.
        const std::string strFc = std::to_string(dpFc[i]), strGain = std::to_string(dGain);
        strText += "Filter " + std::to_string(i + 1) + ": ON PK Fc " + strFc + " Hz Gain " + strGain + " dB Q 20\n";
        vecSingles.push_back(std::make_unique<clMatrixPluginIIR>(
            48000, clString(("iir:type=peak;f=" + strFc + ";g=" + strGain + ";q=20;").c_str())));
    }
    // A line the design leaves unconfigured adds no section.
    strText += "Filter 11: ON PK Fc 30000 Hz Gain 3 dB Q 1\n";
    ASSERT_EQ(Load(7, Write("ten.txt", strText)), "");
    // The ten usable lines end up in one plug-in, not in ten.
    ASSERT_EQ(upEngine->ProcessList[7].size(), 1u);
    clMatrixPlugin &Combined = *upEngine->ProcessList[7][0];
    ASSERT_NE(dynamic_cast<clMatrixPluginIIR *>(&Combined), nullptr);

    const uint32_t uLength = 1 << 16;
    // Runs the impulse through the ten single filters one after another, as the reference for the
    // combined cascade.
    std::vector<double> vecSeries = ImpulseResponse(*vecSingles[0], uLength);
    for (int i = 1; i < 10; i++)
        vecSingles[i]->Process(vecSeries.data(), uLength);
    const std::vector<double> vecH = ImpulseResponse(Combined, uLength);
    for (uint32_t n = 0; n < uLength; n++)
        ASSERT_NEAR(vecH[n], vecSeries[n], 1e-12) << n;
    // A Q of 20 makes the peaks so narrow that neighbours an octave away add next to nothing, and
    // each band shows its own gain within 0.05 dB.
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(GainDb(vecH, dpFc[i], 48000), (i % 2 ? -3.0 : 4.0) + 0.5 * i, 0.05) << dpFc[i];
}

namespace
{
// The response in dB at dHz of a cascade of audio-EQ cookbook shelves
// {high, f, gain dB, Q}, evaluated in long double from the cookbook's formulas.
struct Shelf
{
    bool bHigh;
    long double F, GainDb, Q;
};
// Multiplies the sections' responses at one frequency and converts the product to decibels. The
// product starts at 1, so an empty list gives 0 dB.
double ShelvesDb(const std::vector<Shelf> &vecShelves, double dHz, long double Rate)
{
    const long double Pi = 3.14159265358979323846264338327950288L;
    // The unit delay at this frequency, a point on the unit circle; evaluating the polynomials in
    // it gives the response without running a filter.
    const std::complex<long double> z1 = std::polar(1.0L, -2 * Pi * dHz / Rate);
    std::complex<long double> H = 1;
    for (const Shelf &S : vecShelves)
    {
        // Dividing by 40 and not 20 gives the square root of the gain: 5.5 dB makes A 1.372, and A
        // squared is the full shelf gain.
        const long double A = std::pow(10.0L, S.GainDb / 40), w0 = 2 * Pi * S.F / Rate;
        const long double c = std::cos(w0), beta = 2 * std::sqrt(A) * std::sin(w0) / (2 * S.Q);
        const long double h = S.bHigh ? -1 : 1;  // the high shelf mirrors the cosine terms
        const long double b0 = A * ((A + 1) - h * (A - 1) * c + beta), b1 = 2 * h * A * ((A - 1) - h * (A + 1) * c);
        const long double b2 = A * ((A + 1) - h * (A - 1) * c - beta);
        const long double a0 = (A + 1) + h * (A - 1) * c + beta, a1 = -2 * h * ((A - 1) + h * (A + 1) * c);
        const long double a2 = (A + 1) + h * (A - 1) * c - beta;
        // Numerator and denominator are nested as b0 + z1 * (b1 + z1 * b2). The division also
        // takes care of a0, which is not 1 here.
        H *= (b0 + z1 * (b1 + z1 * b2)) / (a0 + z1 * (a1 + z1 * a2));
    }
    return double(20.0L * std::log10(std::abs(H)));
}
}

// A file as current equaliser tools save it: a UTF-8 byte-order mark before
// the preamplifier line, the Q-form shelves as "LSC" and "HSC" (Q 1/sqrt(2)
// when none is given), and a line whose type no table row names, which is
// logged instead of vanishing.
TEST_F(EqualiserFiles, ByteOrderMarkAndQFormShelves)
{
    upEngine->uBaseRate = 48000;
    // Starts from 0 dB. If the mark in front of the first line were not skipped, the preamplifier
    // would go unrecognised and the gain would remain at 1.
    upEngine->ChannelMap[6].dGain = 1.0;
    EngineLog Lines;
    // The hexadecimal escape ends at the P only because P is no hexadecimal digit; a letter from A
    // to F in that place would be read as part of the last byte.
    ASSERT_EQ(Load(6, Write("export.txt", "\xEF\xBB\xBFPreamp: -6.5 dB\r\n"
                                          "Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.71\r\n"
                                          "Filter 2: ON HSC Fc 9000 Hz Gain -3 dB Q 0.9\r\n"
                                          "Filter 3: ON HSC Fc 4000 Hz Gain 2 dB\r\n"
                                          "Filter 4: ON BSC Fc 300 Hz Gain 2 dB Q 1\r\n"
                                          "Filter 5: OFF LSC Fc 50 Hz Gain 1 dB Q 1\r\n")),
              "");
    EXPECT_NEAR(upEngine->ChannelMap[6].dGain, std::pow(10.0, -6.5 / 20), 1e-15);
    // The line with the unknown type is still logged as a spec, only without a type, and the one
    // marked OFF is not logged at all. The shelf without a Q gets 1 / sqrt(2).
    EXPECT_EQ(LoggedSpecs(Lines, 6), (std::vector<std::string>{
                                         "\"iir:type=lshelf;f=105;g=5.5;q=0.71;\"",
                                         "\"iir:type=hshelf;f=9000;g=-3;q=0.9;\"",
                                         "\"iir:type=hshelf;f=4000;g=2;q=0.70710678118654746;\"",
                                         "\"iir:f=300;g=2;q=1;\"",
                                     }));
    // Exactly one warning is expected, so the OFF line is skipped silently. The quoted line has
    // lost its carriage return.
    EXPECT_EQ(Lines.Texts('#'), std::vector<std::string>{"clMatrixPluginIIR::LoadFilters(): Pipeline [6] no filter "
                                                          "from line \"Filter 4: ON BSC Fc 300 Hz Gain 2 dB Q 1\""});
    ASSERT_EQ(upEngine->ProcessList[6].size(), 1u);
    const std::vector<double> vecH = ImpulseResponse(*upEngine->ProcessList[6][0], 1 << 16);
    const std::vector<Shelf> vecShelves = {
        {false, 105, 5.5L, 0.71L}, {true, 9000, -3, 0.9L}, {true, 4000, 2, 1 / std::sqrt(2.0L)}};
    // The points run from far below the lowest shelf to just under half the rate and include the
    // three corner frequencies, so a wrong Q or a swapped shelf type would show.
    for (const double dHz : {10.0, 40.0, 105.0, 300.0, 1000.0, 4000.0, 9000.0, 15000.0, 23000.0})
        EXPECT_NEAR(GainDb(vecH, dHz, 48000), ShelvesDb(vecShelves, dHz, 48000), 1e-6) << dHz;
}

TEST_F(EqualiserFiles, ProcessStringsAddItemsInOrder)
{
    upEngine->uBaseRate = 44100;
    const std::string strEq = Write("EQ.TXT", "Preamp: -6 dB\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\n");
    EngineLog Lines;
    std::vector<clString> vecImpulses;
    // An empty process string logs the opening line and adds nothing.
    upEngine->ParseProcess(1, clString(""), vecImpulses);
    EXPECT_EQ(Lines.Lines(), (std::vector<std::pair<char, std::string>>{{' ', "Initializing processing for matrix pipeline 1"}}));

    // Items are split at commas and an empty one is skipped. "riaa_eq.txt" begins with "riaa" and
    // so becomes that plug-in, not an equaliser file. Upper-case "IIR:" and an item with a leading
    // blank are not recognised, whereas file extensions match in either case.
    const std::string strProcess = "iir:type=lp;f=100,riaa,,riaa_eq.txt,IIR:type=lp;f=100,a.wav, iir:type=lp;f=100," +
                                   strEq + ",x.WAV," + Folder.Path("none.txt");
    upEngine->ParseProcess(1, clString(strProcess.c_str()), vecImpulses);
    const auto &List = upEngine->ProcessList[1];
    // Four plug-ins remain in the order of the string: the low-pass, two RIAA filters and the
    // cascade from the equaliser file. Unrecognised items and the missing file leave no entry, and
    // parsing goes on after them.
    ASSERT_EQ(List.size(), 4u);
    EXPECT_NE(dynamic_cast<clMatrixPluginIIR *>(List[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<clMatrixPluginRIAA *>(List[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<clMatrixPluginRIAA *>(List[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<clMatrixPluginIIR *>(List[3].get()), nullptr);
    for (const auto &spPlugin : List)
        EXPECT_TRUE(spPlugin->IsInitialized());
    // Wave files do not become plug-ins here; their names are collected, in order, for the caller.
    ASSERT_EQ(vecImpulses.size(), 2u);
    EXPECT_STREQ(vecImpulses[0].c_str(), "a.wav");
    EXPECT_STREQ(vecImpulses[1].c_str(), "x.WAV");
    EXPECT_NEAR(upEngine->ChannelMap[1].dGain, 0.50118723362727224, 1e-15);
    EXPECT_EQ(Lines.Count('#', "Unrecognized process item \"IIR:type=lp;f=100\""), 1u);
    EXPECT_EQ(Lines.Count('#', "Unrecognized process item \" iir:type=lp;f=100\""), 1u);
    EXPECT_EQ(Lines.Count(' ', "Loaded filters from \"" + strEq + "\" for channel 1"), 1u);
    // A missing equaliser file is only logged, unlike a faulty spec, which ends the parse.
    EXPECT_EQ(Lines.Count('#', "Failed to load filters from \"" + Folder.Path("none.txt") + "\""), 1u);

    // At rate 0 the plug-ins are appended unconfigured.
    upEngine->uBaseRate = 0;
    // This differs from filters read out of a file, which are not appended at rate 0.
    upEngine->ParseProcess(9, clString("iir:type=lp;f=100,riaa"), vecImpulses);
    ASSERT_EQ(upEngine->ProcessList[9].size(), 2u);
    EXPECT_FALSE(upEngine->ProcessList[9][0]->IsInitialized());
    EXPECT_FALSE(upEngine->ProcessList[9][1]->IsInitialized());
}

TEST_F(EqualiserFiles, AFailingItemEndsTheParse)
{
    upEngine->uBaseRate = 48000;
    EngineLog Lines;
    std::vector<clString> vecImpulses;
    // The third item lacks a bandwidth, Q or slope and throws at this rate. What stands before it
    // has been handled by then; what follows is never reached.
    const char *cpProcess = "iir:type=lp;f=100,a.wav,iir:type=peak;f=1000,riaa,b.wav";
    try
    {
        upEngine->ParseProcess(6, clString(cpProcess), vecImpulses);
        // Runs only if no exception came; FAIL records the error and leaves the test.
        FAIL() << "no error";
    }
    catch (const clXTarvanelEngine &X)
    {
        // The engine rethrows the plug-in's message as its own exception type with its own prefix
        // in front.
        EXPECT_STREQ(X.what(),
                     "clTarvanelEngine::ParseProcess(): clMatrixPluginIIR::clMatrixPluginIIR(): missing bw/q/s parameter");
    }
    EXPECT_EQ(Lines.Count('#', std::string("Parsing matrix process string: \"") + cpProcess + "\" failed"), 1u);
    // Nothing is rolled back: the low-pass stays in the list and the first wave file stays
    // collected. A caller that catches the error has to expect a partly filled pipeline.
    EXPECT_EQ(upEngine->ProcessList[6].size(), 1u);
    ASSERT_EQ(vecImpulses.size(), 1u);
    EXPECT_STREQ(vecImpulses[0].c_str(), "a.wav");
}
