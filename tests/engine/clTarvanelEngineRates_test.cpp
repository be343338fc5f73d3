// Which output rates the current source can reach: the PCM filters by their
// ratio rules and their designs, the 1-bit chain by its converter.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/resample/clPolyphaseDesign.h"
#include "tests/engine/EngineTestSupport.h"

namespace
{
// A source whose current track has a given rate, 1-bit or PCM.
class clRatedTransport : public clOneBitTransport
{
public:
    // Read again on each call, so a test changes the source's rate by writing this field and needs
    // no new engine or transport.
    uint32_t uRate = 44100;
    uint32_t GetNativeRate() override { return uRate; }
};

// A converter that remembers what it was asked.
class clAskedDeltaSigma : public clTarvanelDeltaSigma
{
public:
    // Keeps only the last question's filter and is not cleared when the engine answers without
    // asking, so a test that expects silence looks at iQuestions instead.
    uint32_t uLastOversampler = 0;
    int iQuestions = 0;
    // The answer still comes from the real converter. A test that wants the expected value calls
    // the base version by its qualified name, which bypasses this override and leaves both records
    // as they were.
    bool CanConvert(int32_t lIn, int32_t lOut, uint32_t uiFilter, uint32_t uiModulator) override
    {
        uLastOversampler = uiFilter;
        iQuestions++;
        return clTarvanelDeltaSigma::CanConvert(lIn, lOut, uiFilter, uiModulator);
    }
};

// The using declarations make these engine members public here, so tests can set the settings
// directly and take the mutex themselves.
class clRateEngine : public clTestEngine
{
public:
    using clTarvanelEngine::EngineMutex;
    using clTarvanelEngine::iModulator;
    using clTarvanelEngine::iSdmFilter;
    using clTarvanelEngine::uBaseRate;
};

// The ratio r / s in lowest terms.
struct Ratio
{
    uint64_t uNum;
    uint64_t uDen;
    // 44100 to 48000 has the common divisor 300 and becomes 160 / 147. At least one rate must be
    // non-zero, because gcd(0, 0) is 0 and would be a divisor here.
    Ratio(uint32_t uSource, uint32_t uRate)
    {
        const uint64_t uGcd = std::gcd<uint64_t>(uSource, uRate);
        uNum = uRate / uGcd;
        uDen = uSource / uGcd;
    }
    // Equal rates reduce to 1 / 1, so this and IntegerDown both hold for them. Rules that exclude
    // the unchanged rate must test for that themselves.
    bool IntegerUp() const { return uDen == 1; }
    bool IntegerDown() const { return uNum == 1; }
};

// The rule each PCM filter id follows, written from the ratio: the integer
// families by the ratio's shape, the designs by their own test.
bool Expected(uint32_t s, uint32_t r, int32_t k)
{
    const Ratio R(s, r);
    // 44100 to 88200 gives 2 and passes, while 132300 gives 3 and fails. Equal rates give 1, which
    // is odd, so they fall out as well.
    const bool bEvenUp = R.IntegerUp() && R.uNum >= 2 && R.uNum % 2 == 0;
    const bool bEvenDown = R.IntegerDown() && R.uDen >= 2 && R.uDen % 2 == 0;
    // 1 counts as a power of two, so equal rates pass as an octave up. The downward rule starts at
    // 2 and leaves that case to this one.
    const bool bOctaveUp = R.IntegerUp() && std::has_single_bit(R.uNum);
    const bool bOctaveDown = R.IntegerDown() && R.uDen >= 2 && std::has_single_bit(R.uDen);
    const int32_t i = int32_t(s), o = int32_t(r);
    switch (k)
    {
        case 0:
        case 46:
            return r == s;
        case 1: case 2: case 3: case 4: case 5:
            return bEvenUp || bEvenDown;
        // For these ids the expected value comes from the design class itself. The comparison thus
        // checks that the engine pairs each id with the right design, not which ratios the design
        // takes; PcmCasesByHand fixes some of those.
        case 6: case 7: case 8: case 9: case 14: case 21: case 22: case 33: case 34:
            return clPolyphaseDesign::CanConvert(i, o);
        case 10:
            return r != s;
        case 11: case 12:
            return R.IntegerUp() && R.uNum >= 2;
        case 13: case 20:
            return clPolyphaseLanczos::CanConvert(i, o);
        case 15:
            return clPolyphaseExt::CanConvert(i, o, 0);
        case 24:
            return clPolyphaseExt::CanConvert(i, o, 1);
        case 26: case 27: case 28:
            return clPolyphaseExt::CanConvert(i, o, 9);
        case 32:
            return clPolyphaseExt::CanConvert(i, o, 16);
        case 16: case 17: case 23: case 30:
            return bOctaveUp;
        case 18: case 19:
            return clPolyphaseMQA::CanConvert(i, o);
        case 25: case 29: case 31: case 43: case 44: case 45:
            return bOctaveUp || bOctaveDown;
        case 35:
            return clPolyphaseGauss::CanConvert(i, o, 0);
        case 36:
            return clPolyphaseGauss::CanConvert(i, o, 1);
        case 37:
            return clPolyphaseGauss::CanConvert(i, o, 2);
        case 38: case 39:
            return clPolyphaseGauss::CanConvert(i, o, 3);
        case 40: case 41: case 42:
            return clPolyphaseGauss::CanConvert(i, o, 5);
        // Within the tested range only -1 and 47 land here, one step outside the known ids on
        // either side.
        default:
            return false;
    }
}

// An engine without back-ends whose source is a PCM track.
struct EngineRates : public ::testing::Test
{
    std::unique_ptr<clRateEngine> upEngine = std::make_unique<clRateEngine>();
    clRatedTransport Track;
    void SetUp() override
    {
        Track.bOneBit = false;
        upEngine->Transport = &Track;
    }
    // Track is declared after the engine and so is destroyed before it. Clearing the pointer here
    // keeps the engine's destructor from meeting a transport that is already gone.
    void TearDown() override { upEngine->Transport = nullptr; }
};

// The list mixes related and unrelated rates. 132300 is three times 44100, an odd integer ratio
// that separates the even-only filters from those that take any integer.
const uint32_t uFamilyRates[] = {8000,   11025,  22050,  32000,  44100,  48000,  88200,  96000, 132300,
                                 176400, 192000, 352800, 384000, 705600, 768000, 1411200, 1536000};
}  // namespace

TEST_F(EngineRates, PcmFiltersFollowTheirRatioRulesAndDesigns)
{
    // 17 source rates, 17 output rates and 49 ids make 14161 questions. The two counts catch the
    // case where engine and rule agree only because both give nearly the same answer everywhere.
    int iAccepted = 0, iRefused = 0;
    for (uint32_t s : uFamilyRates)
    {
        Track.uRate = s;
        for (uint32_t r : uFamilyRates)
            for (int32_t k = -1; k <= 47; k++)
            {
                const bool bAnswer = upEngine->CanRatePCM(r, k);
                // An assertion that ends the test at the first mismatch, since one wrong rule
                // would otherwise print a line for a great many combinations.
                ASSERT_EQ(bAnswer, Expected(s, r, k)) << s << " -> " << r << " filter " << k;
                ASSERT_EQ(upEngine->GetBaseRate(), 0u);  // the prepared chain's, untouched
                (bAnswer ? iAccepted : iRefused)++;
            }
    }
    // The table is not one-sided.
    EXPECT_GT(iAccepted, 1000);
    EXPECT_GT(iRefused, 1000);
}

TEST_F(EngineRates, PcmCasesByHand)
{
    // The answers are literals, so they also hold the designs to fixed results, which Expected
    // cannot do as it asks the same designs. For example 44100 to 14700 is 1 / 3, no power of two,
    // so filter 25 refuses it.
    const struct
    {
        uint32_t uSource;
        uint32_t uRate;
        int32_t iFilter;
        bool bAccepted;
    } Cases[] = {
        {44100, 88200, 2, true},     {44100, 132300, 2, false},  {44100, 22050, 2, true},
        {44100, 44100, 2, false},    {44100, 44100, 30, true},   {44100, 22050, 30, false},
        {44100, 22050, 25, true},    {44100, 176400, 30, true},  {44100, 132300, 30, false},
        {44100, 11025, 25, true},    {44100, 14700, 25, false},  {44100, 352800, 16, true},
        {44100, 44100, 16, true},    {44100, 264600, 16, false}, {44100, 44100, 46, true},
        {44100, 48000, 46, false},   {44100, 88200, 46, false},  {44100, 48000, 47, false},
        {44100, 44100, 47, false},   {44100, 88200, -1, false},  {44100, 44100, -1, false},
        {44100, 48000, 0, false},    {44100, 48000, 10, true},   {44100, 44100, 10, false},
        {44100, 132300, 11, true},   {44100, 22050, 11, false},  {44100, 48000, 37, true},
        {44100, 48000, 6, true},     {96000, 44100, 40, true},   {44100, 96000, 18, false},
        {44100, 88200, 18, true},    {44100, 48000, 13, false},  {44100, 132300, 13, true},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(std::to_string(Case.uSource) + " -> " + std::to_string(Case.uRate) + " filter " +
                     std::to_string(Case.iFilter));
        Track.uRate = Case.uSource;
        EXPECT_EQ(upEngine->CanRatePCM(Case.uRate, Case.iFilter), Case.bAccepted);
    }
    // A zero rate on either side, or no source, takes anything.
    EXPECT_TRUE(upEngine->CanRatePCM(0, 47));
    // Id 47 is refused for any pair of non-zero rates, so a true answer can only come from the
    // shortcut for a missing rate.
    Track.uRate = 0;
    EXPECT_TRUE(upEngine->CanRatePCM(48000, 47));
    EXPECT_EQ(upEngine->GetBaseRate(), 0u);
    upEngine->Transport = nullptr;
    // An arbitrary marker: the query must neither use nor replace the stored base rate when there
    // is no source to ask.
    upEngine->uBaseRate = 777;
    EXPECT_TRUE(upEngine->CanRatePCM(48000, 47));
    EXPECT_EQ(upEngine->GetBaseRate(), 777u);
}

TEST_F(EngineRates, OneBitRatesAskTheConverter)
{
    auto *pConverter = new clAskedDeltaSigma;
    upEngine->DeltaSigma[0] = pConverter;

    // No source: any rate.
    upEngine->Transport = nullptr;
    // The rate, the filter and the modulator would each be refused with a source attached, so this
    // shows that the missing source is looked at first.
    EXPECT_TRUE(upEngine->CanRateSDM(1000, 99, 8));

    // PCM source: the filter id goes to the converter as it is.
    upEngine->Transport = &Track;
    upEngine->uBaseRate = 48000;
    EXPECT_TRUE(upEngine->CanRateSDM(2822400, 40, 13));
    EXPECT_EQ(pConverter->uLastOversampler, 40u);
    EXPECT_EQ(upEngine->GetBaseRate(), 48000u);  // the prepared chain's, untouched
    // Each row changes one value of the accepted question 2822400, 40, 13, so a refusal can be put
    // down to that value alone.
    const struct
    {
        uint32_t uRate;
        int32_t iFilter;
        int32_t iModulator;
        bool bAccepted;
    } Refused[] = {{1411200, 40, 13, false}, {1999999, 40, 13, false}, {2822400, 40, 8, false},
                   {2822400, 40, 15, false}, {2822400, 40, -1, false}, {2822400, 49, 13, false},
                   {2822400, -1, 13, false}};
    pConverter->iQuestions = 0;
    for (const auto &Case : Refused)
    {
        SCOPED_TRACE(std::to_string(Case.uRate) + " " + std::to_string(Case.iFilter) + " " +
                     std::to_string(Case.iModulator));
        EXPECT_EQ(upEngine->CanRateSDM(Case.uRate, Case.iFilter, Case.iModulator), Case.bAccepted);
    }
    // The engine has to refuse these by itself. A negative id must not reach the converter, whose
    // parameters are unsigned and would turn -1 into 4294967295.
    EXPECT_EQ(pConverter->iQuestions, 0);
    // The modulators at both ends of the range and on both sides of the refused 8.
    for (int32_t iModulator : {0, 7, 9, 14})
        EXPECT_EQ(upEngine->CanRateSDM(5644800, 40, iModulator),
                  pConverter->clTarvanelDeltaSigma::CanConvert(44100, 5644800, 40, uint32_t(iModulator)))
            << iModulator;

    // 1-bit source: the conversion kind chooses the oversampler code.
    Track.bOneBit = true;
    Track.uRate = 2822400;
    const struct
    {
        SdmConversionId iConversion;
        uint32_t uCode;
    } Codes[] = {{0, 255}, {1, 254}, {2, 253}, {5, 255}};
    for (const auto &Code : Codes)
    {
        SCOPED_TRACE(Code.iConversion);
        upEngine->iSdmConversion = Code.iConversion;
        // Filter 48 is a valid id but must not show up at the converter; only the code of the
        // conversion kind may. The unknown kind 5 falls back to the code of kind 0.
        const bool bAnswer = upEngine->CanRateSDM(5644800, 48, 13);
        EXPECT_EQ(pConverter->uLastOversampler, Code.uCode);
        EXPECT_EQ(bAnswer, pConverter->clTarvanelDeltaSigma::CanConvert(2822400, 5644800, Code.uCode, 13));
    }
    // The source's own rate needs no conversion.
    pConverter->iQuestions = 0;
    EXPECT_TRUE(upEngine->CanRateSDM(2822400, 40, 13));
    // The modulator is still checked although nothing would be converted. With bDirectSDM set,
    // further down, the same modulator 8 and even filter 99 no longer matter.
    EXPECT_FALSE(upEngine->CanRateSDM(2822400, 40, 8));
    EXPECT_EQ(pConverter->iQuestions, 0);

    // Passed through unconverted: only the source's rate.
    upEngine->bDirectSDM = true;
    EXPECT_FALSE(upEngine->CanRateSDM(5644800, 40, 13));
    EXPECT_TRUE(upEngine->CanRateSDM(2822400, 40, 13));
    EXPECT_TRUE(upEngine->CanRateSDM(2822400, 99, 8));
    EXPECT_EQ(pConverter->iQuestions, 0);
}

TEST_F(EngineRates, OneBitRatesWithoutConvertersAreRefused)
{
    // The same question is accepted in OneBitRatesAskTheConverter, where slot 0 holds a converter,
    // so the empty slot is what refuses it here.
    EXPECT_FALSE(upEngine->CanRateSDM(2822400, 40, 13));
}

TEST_F(EngineRates, CanRateAsksTheActiveOutputKind)
{
    EXPECT_FALSE(upEngine->CanRate(44100));  // no back-end yet

    auto *pConverter = new clAskedDeltaSigma;
    upEngine->DeltaSigma[0] = pConverter;
    auto *pNormal = new clNullEngine();
    upEngine->AEngineNormal = pNormal;
    upEngine->AEngineNull = new clNullEngine();
    // The active back-end is the same object as the normal one, so switching pNormal to 1-bit
    // later changes which rule CanRate applies.
    upEngine->AEngine = pNormal;

    upEngine->iPcmFilter = 0;
    EXPECT_FALSE(upEngine->CanRate(88200));
    EXPECT_TRUE(upEngine->CanRate(44100));
    upEngine->iPcmFilter = 2;
    EXPECT_TRUE(upEngine->CanRate(88200));

    pNormal->SetSDM(true);
    // 88200 passed a moment ago under the PCM rule; the same engine now judges it as a 1-bit rate.
    EXPECT_FALSE(upEngine->CanRate(88200));
    upEngine->iSdmFilter = 40;
    upEngine->iModulator = 13;
    EXPECT_TRUE(upEngine->CanRate(2822400));
    EXPECT_EQ(pConverter->uLastOversampler, 40u);
    upEngine->iModulator = 8;
    EXPECT_FALSE(upEngine->CanRate(2822400));
}

// The window's thread asks while the playback thread holds the engine mutex
// (it changes tracks and the 1-bit stages under it): each query waits for it.
TEST_F(EngineRates, QueriesWaitForTheEngineMutex)
{
    using Query = std::function<bool(clRateEngine &)>;
    const std::pair<const char *, Query> Queries[] = {
        {"PCM", [](clRateEngine &E) { return E.CanRatePCM(48000, 10); }},
        {"SDM", [](clRateEngine &E) { return E.CanRateSDM(2822400, 0, 0); }},
        {"source rate", [](clRateEngine &E) { return E.GetTransportRate() == 44100; }},
    };
    for (const auto &Entry : Queries)
    {
        SCOPED_TRACE(Entry.first);
        const Query &fQuery = Entry.second;
        // Held is fulfilled only after the lock is taken, so the asking thread cannot start early
        // and win the mutex.
        std::promise<void> Held, Release;
        std::thread Holder([&] {
            upEngine->EngineMutex.Lock();
            Held.set_value();
            Release.get_future().wait();
            upEngine->EngineMutex.Unlock();
        });
        Held.get_future().wait();
        std::atomic<bool> bAnswered{false};
        std::thread Asker([&] {
            fQuery(*upEngine);
            bAnswered = true;
        });
        // Time for a query that ignores the mutex to finish and be noticed. A slow machine can
        // hide such a query but cannot make a waiting one fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // This must not be an ASSERT: leaving the function here would destroy two joinable
        // threads, which ends the program.
        EXPECT_FALSE(bAnswered.load());
        // The release has to come before the joins, as Asker cannot finish while Holder keeps the
        // mutex.
        Release.set_value();
        Asker.join();
        Holder.join();
        EXPECT_TRUE(bAnswered.load());
    }
}
