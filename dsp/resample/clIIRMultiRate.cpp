/*
 * Builds 2x and 3x rate changes from fixed tables of second-order filter sections. Initialize
 * picks a table by factor and band and loads it into FilterDSP, so it has to succeed before
 * samples are moved. Both stages run that cascade at the high rate: the interpolator in Put, after
 * the rate is raised, and the decimator in Get, before the rate is lowered. Queue carries samples
 * between Put and Get, so the two calls need not use matching block sizes, while Scratch holds one
 * block of high-rate work.
 */
#include "dsp/resample/clIIRMultiRate.h"

#include "dsp/resample/clStageCount.h"

namespace
{

// 2x, lower band: elliptic, order 19, 0.1 dB ripple to 0.24375 of the high
// rate, 124.8 dB attenuation from 0.25.
const double dpLower2[] = {
    0.0860883552986558, 0.147454170614253,   0.0860883552986558, 1.13368419454638,   -0.453315075757942,
    0.230138726053264,  0.265710323710514,   0.230138726053264,  0.862775228186636,  -0.588763004003677,
    0.423332055996105,  0.290943741886257,   0.423332055996105,  0.58841934809913,   -0.726027201977596,
    0.607542248579554,  0.233820176523996,   0.607542248579554,  0.381064569119293,  -0.829969242802397,
    0.749928014882175,  0.154162195076207,   0.749928014882175,  0.244691516068237,  -0.898709740908793,
    0.846567103431297,  0.0869479806425298,  0.846567103431297,  0.161336299588397,  -0.94141848709352,
    0.906783436809245,  0.0409329790075077,  0.906783436809245,  0.112953857197871,  -0.96745370982387,
    0.941531243802369,  0.0138152282315155,  0.941531243802369,  0.0868712028407657, -0.98374891867702,
    0.958970880382364,  0.00148441353321557, 0.958970880382364,  0.0756521632465086, -0.995078337544452,
    0.186490176427825,  0.186490176427825,   0,                  0.627019647144349,  0};

// 2x, upper band: the lower band mirrored about a quarter of the rate.
const double dpUpper2[] = {
    0.0860883552986557, -0.147454170614253,   0.0860883552986557, -1.13368419454638,   -0.453315075757941,
    0.230138726053263,  -0.265710323710514,   0.230138726053263,  -0.862775228186637,  -0.588763004003677,
    0.423332055996104,  -0.290943741886257,   0.423332055996104,  -0.58841934809913,   -0.726027201977596,
    0.607542248579554,  -0.233820176523996,   0.607542248579554,  -0.381064569119293,  -0.829969242802397,
    0.749928014882174,  -0.154162195076208,   0.749928014882174,  -0.244691516068237,  -0.898709740908793,
    0.846567103431297,  -0.0869479806425301,  0.846567103431297,  -0.161336299588397,  -0.94141848709352,
    0.906783436809245,  -0.0409329790075081,  0.906783436809245,  -0.112953857197872,  -0.96745370982387,
    0.941531243802369,  -0.0138152282315159,  0.941531243802369,  -0.0868712028407657, -0.98374891867702,
    0.958970880382364,  -0.001484413533216,   0.958970880382364,  -0.0756521632465086, -0.995078337544452,
    0.186490176427825,  -0.186490176427825,   0,                  -0.627019647144349,  0};

// 3x, lower band: elliptic, order 20, 0.1 dB ripple to 0.1625 of the high
// rate, stop band from 1/6.
const double dpLower3[] = {
    0.0195383874094136, 0.034709168326835,   0.0195383874094136, 1.52205680882593,  -0.595842751971593,
    0.0775083098356501, 0.0541083468341002,  0.0775083098356501, 1.44727914242865,  -0.656404108934051,
    0.215809128218758,  -0.0245140773417836, 0.215809128218758,  1.33791094096574,  -0.745015120061473,
    0.406997186244864,  -0.220384854604817,  0.406997186244864,  1.23493107901914,  -0.828540596904051,
    0.593321044027043,  -0.451562255861173,  0.593321044027043,  1.15692017679011,  -0.89200000898302,
    0.739192079066588,  -0.648281378458115,  0.739192079066588,  1.10471555556931,  -0.934818335244372,
    0.838926614711538,  -0.788347948422064,  0.838926614711538,  1.07243308238359,  -0.961938363384599,
    0.901213028872304,  -0.877551640777216,  0.901213028872304,  1.05384328046346,  -0.978717697430855,
    0.936888707969357,  -0.9289095464048,    0.936888707969357,  1.044465973685,    -0.989333843218918,
    0.954070918585919,  -0.953184503752558,  0.954070918585919,  1.04180879307493,  -0.996766126494216};

// 3x, upper band: elliptic, order 17, pass band from about 0.3417 of the high
// rate, stop band below 1/3.
const double dpUpper3[] = {
    0.0408188593764457, -0.0492079463009502, 0.0408188593764457, -1.48699558491155,  -0.617841249965396,
    0.143685036105185,  -0.0227464867454071, 0.143685036105185,  -1.39106746929454,  -0.701184028250316,
    0.32283718923554,   0.137767246957536,   0.32283718923554,   -1.28537867078234,  -0.793285802295889,
    0.521937947915603,  0.374850045712181,   0.521937947915603,  -1.19962114304601,  -0.868646993165034,
    0.688302531212309,  0.596235253104623,   0.688302531212309,  -1.14102044355734,  -0.921390252877333,
    0.804169407254514,  0.758312853663764,   0.804169407254514,  -1.10560544086235,  -0.955631401707618,
    0.874315446101548,  0.858368069397897,   0.874315446101548,  -1.08744667187195,  -0.977709494677148,
    0.908934502283608,  0.90716977094238,    0.908934502283608,  -1.08253416825182,  -0.993233401876658,
    0.118221157568635,  -0.118221157568635,  0,                  -0.763557684862729, 0};

// Values per table row. A first-order section fills a whole row too, with b2 and a2 zero, which is
// how the odd orders fit: nine full rows and one such row give order 19.
constexpr int32_t lSectionLength = 5;

}  // namespace

// The pointer returned refers to static tables, so the caller must not free it. For a factor other
// than 2 or 3 the result is null and the section count is 0.
const double *clIIRMultiRate::GetTable(int32_t lTableFactor, bool bUpperBand, int32_t *lpSections)
{
    const double *dpTable = nullptr;
    int32_t lSize = 0;
    if (lTableFactor == 2)
    {
        dpTable = bUpperBand ? dpUpper2 : dpLower2;
        // One size serves both bands because the two 2x tables have equal length: 50 values, hence
        // 10 sections. They have to stay equal for this to hold.
        lSize = int32_t(sizeof(dpLower2) / sizeof(double));
    }
    else if (lTableFactor == 3)
    {
        dpTable = bUpperBand ? dpUpper3 : dpLower3;
        // The 3x tables differ in length, so the size follows the band: 50 values or 10 sections
        // for the lower one, 45 values or 9 sections for the upper one.
        lSize = bUpperBand ? int32_t(sizeof(dpUpper3) / sizeof(double)) : int32_t(sizeof(dpLower3) / sizeof(double));
    }
    *lpSections = lSize / lSectionLength;
    return dpTable;
}

clIIRMultiRate::clIIRMultiRate() : FilterDSP(dspop_new()) {}

clIIRMultiRate::~clIIRMultiRate()
{
    // Runs while FilterDSP still exists, since members are destroyed only after the destructor
    // body.
    FilterDSP->IIRFree();
}

void clIIRMultiRate::Reset()
{
    FilterDSP->IIRReset();
}

bool clIIRMultiRate::Initialize(int32_t lNewFactor, int32_t, bool bUpperBand)
{
    lFactor = lNewFactor;
    int32_t lSections = 0;
    const double *dpTable = GetTable(lNewFactor, bUpperBand, &lSections);
    // Tested before the cascade is touched, so an unsupported factor leaves the loaded
    // coefficients and their history in place.
    if (dpTable == nullptr)
        return false;
    FilterDSP->IIRInitializeCascade(dpTable, lSectionLength, lSections);
    return true;
}

void clIIRMultiRate::Uninitialize()
{
    FilterDSP->IIRFree();
}

clIIRInterpolator::clIIRInterpolator() : VectorDSP(dspop_new()) {}

clIIRInterpolator::~clIIRInterpolator() = default;

void clIIRInterpolator::Reset()
{
    // Both steps are needed: the cascade remembers past input, and the queue can hold finished
    // output of the old stream that would otherwise come out ahead of the new one.
    clIIRMultiRate::Reset();
    Queue.Reset();
}

void clIIRInterpolator::Put(const double *dpSrc, int32_t lCount)
{
    if (lCount < 1)
        return;
    const int32_t lStretched = StretchedCount(lCount, lFactor, "clIIRInterpolator::Put()");
    // The byte count is formed in 64 bits because it can pass the 32-bit range when the sample
    // count does not: 300,000,000 samples take 2,400,000,000 bytes.
    double *dpWork = static_cast<double *>(Scratch.SetSize(int64_t(lStretched) * int64_t(sizeof(double))));
    VectorDSP->Interpolate(dpWork, dpSrc, lFactor, lCount);
    FilterDSP->IIRFilterBiquad(dpWork, lStretched);
    // Makes up for the level lost to the inserted zeros. With factor 2 a constant 1 becomes 1, 0,
    // 1, 0 with a mean of 0.5; the filter passes that mean at gain 1, and the multiplication by 2
    // restores 1.
    VectorDSP->Mul(dpWork, double(lFactor), lStretched);
    Queue.PutDouble(dpWork, lStretched);
}

bool clIIRInterpolator::Get(double *dpDst, int32_t lCount)
{
    // Samples were filtered when they were put, so taking them leaves the cascade history alone.
    return lCount >= 1 && Queue.GetDouble(dpDst, lCount);
}

void clIIRInterpolator::Uninitialize()
{
    Scratch.Free();
    clIIRMultiRate::Uninitialize();
}

clIIRDecimator::clIIRDecimator() : VectorDSP(dspop_new()) {}

clIIRDecimator::~clIIRDecimator() = default;

void clIIRDecimator::Reset()
{
    clIIRMultiRate::Reset();
    Queue.Reset();
}

void clIIRDecimator::Put(const double *dpSrc, int32_t lCount)
{
    // Samples wait here unfiltered at the high rate; the filter history moves on only when Get
    // consumes them.
    if (lCount >= 1)
        Queue.PutDouble(dpSrc, lCount);
}

bool clIIRDecimator::Get(double *dpDst, int32_t lCount)
{
    if (lCount < 1)
        return false;
    const int32_t lGathered = StretchedCount(lCount, lFactor, "clIIRDecimator::Get()");
    double *dpWork = static_cast<double *>(Scratch.SetSize(int64_t(lGathered) * int64_t(sizeof(double))));
    // Fetching comes before filtering, so a request that the queue cannot meet returns without
    // advancing the filter history or writing to dpDst.
    if (!Queue.GetDouble(dpWork, lGathered))
        return false;
    // Filtering has to precede the decimation, because whatever lies outside the chosen band would
    // fold into the result. Samples about to be dropped are filtered as well, since the recursion
    // feeds each output into the following ones.
    FilterDSP->IIRFilterBiquad(dpWork, lGathered);
    // Reads the whole filtered block and keeps one sample in lFactor: with factor 3, a request for
    // 100 outputs consumes 300 queued samples.
    VectorDSP->Decimate(dpDst, dpWork, lFactor, lGathered);
    return true;
}

void clIIRDecimator::Uninitialize()
{
    Scratch.Free();
    clIIRMultiRate::Uninitialize();
}
