/*
 * Runs a biquad filter, or a cascade of them, over each audio block. One constructor has Design
 * derive the coefficients from the spec's parameters; the other takes finished coefficients for
 * several sections. Both set bInitialized only after the last step that prepares the filter, and
 * Process and Reset do nothing without it. The filter and its history live in the DSP operator
 * that the object owns.
 */
#include "engine/matrix/clMatrixPluginIIR.h"

#include <cmath>
#include <cstdint>

#include "core/clException.h"
#include "dsp/primitives/clDSPOp.h"
#include "system/clLogFile.h"

namespace
{
constexpr const char *cpPrefix = "clMatrixPluginIIR::clMatrixPluginIIR(): ";

struct TypeWord
{
    const char *cpWord;
    int iType;
};
// The numbers after bp, notch, peak and both shelves are left free for their Q variants, which
// Design reaches by adding 1. A new entry must not take them.
constexpr TypeWord TypeWords[] = {{"lp", 1},     {"hp", 2},    {"bp", 3},      {"ap", 5},      {"notch", 6},
                                  {"peak", 8},   {"lshelf", 10}, {"hshelf", 12}, {"biquad", 14}};
constexpr const char *CoeffKeys[] = {"b0", "b1", "b2", "a0", "a1", "a2"};

clString TextOf(const clString *pValue)
{
    return pValue != nullptr ? *pValue : clString();
}
}

clMatrixPluginIIR::clMatrixPluginIIR(uint32_t uSampleRate, const clString &strSpec)
    : clMatrixPlugin(uSampleRate, strSpec)
{
    if (uSampleRate == 0)
        return;
    pDSP = dspop_new();
    try
    {
        Design(uSampleRate);
    }
    catch (const clException &)
    {
        // The destructor does not run after a throwing constructor, so the operator is freed here.
        // A clException goes on unchanged, as Design's own messages already carry the prefix;
        // other exceptions are converted below.
        delete pDSP;
        throw;
    }
    catch (const std::exception &X)
    {
        delete pDSP;
        clRethrow<clXMatrixPlugin>(cpPrefix, X);
    }
}

void clMatrixPluginIIR::Design(uint32_t uSampleRate)
{
    const clString *pType = FindParameter("type");
    // No type at all leaves the plug-in unconfigured without an error, unlike an unknown type,
    // which throws.
    if (pType == nullptr)
        return;
    for (const TypeWord &Word : TypeWords)
        if (pType->Equals(Word.cpWord))
            iFilterType = Word.iType;
    if (iFilterType == 0)
        throw clXMatrixPlugin(std::string(cpPrefix) + "unknown filter type");

    const double dRate = uSampleRate;
    const clString *pFreq = nullptr;
    // A biquad brings its own coefficients and needs no frequency.
    if (iFilterType != 14)
    {
        pFreq = FindParameter("f");
        if (pFreq == nullptr)
        {
            iFilterType = 0;
            return;
        }
        const double dF = pFreq->ToDouble();
        // A filter at or above half the sampling rate cannot be realised. With f=30000 at 44100 Hz
        // the limit is 22050, so the plug-in stays unconfigured and passes the audio through.
        if (dF >= dRate / 2.0)
        {
            iFilterType = 0;
            return;
        }
        // Scaled so that half the sampling rate is 1: 1000 Hz at 48000 Hz becomes 0.0417.
        dFrequency = dF / dRate * 2.0;
    }

    clString strWidth;
    // The last key found wins, so q overrides s, and s overrides bw, whatever their order in the
    // spec.
    for (const char *cpKey : {"bw", "s", "q"})
        if (const clString *pWidth = FindParameter(cpKey))
            strWidth = *pWidth;
    // Selects the Q variant one number up, so peak with q goes from 8 to 9. Low-pass, high-pass
    // and all-pass have a single form and keep their number.
    if (FindParameter("q") != nullptr && (iFilterType == 3 || iFilterType == 6 || iFilterType == 8 ||
                                          iFilterType == 10 || iFilterType == 12))
        iFilterType++;
    // A key with an empty value counts as no width. Shelves and biquads then use 1.0, low-pass and
    // high-pass 1/sqrt(2), the Butterworth Q; the other types have no default and throw.
    if (strWidth.IsEmpty())
    {
        if (iFilterType == 10 || iFilterType == 12 || iFilterType == 14)
            dWidth = 1.0;
        else if (iFilterType == 1 || iFilterType == 2)
            dWidth = 0.7071067811865475;
        else
            throw clXMatrixPlugin(std::string(cpPrefix) + "missing bw/q/s parameter");
    }
    else
        dWidth = strWidth.ToDouble();

    const clString *pGain = FindParameter("g");
    // From decibels to a linear factor: g=6 gives about 1.995. Without g the gain keeps its
    // initial value.
    if (pGain != nullptr)
        dGain = std::pow(10.0, pGain->ToDouble() / 20.0);

    switch (iFilterType)
    {
        case 1: pDSP->IIRLowpass(dFrequency, dWidth, dpCoeffs); break;
        case 2: pDSP->IIRHighpass(dFrequency, dWidth, dpCoeffs); break;
        case 3: pDSP->IIRBandpass(dFrequency, dWidth, dpCoeffs); break;
        case 4: pDSP->IIRBandpassQ(dFrequency, dWidth, dpCoeffs); break;
        case 5: pDSP->IIRAllpass(dFrequency, dWidth, dpCoeffs); break;
        case 6: pDSP->IIRNotch(dFrequency, dWidth, dpCoeffs); break;
        case 7: pDSP->IIRNotchQ(dFrequency, dWidth, dpCoeffs); break;
        case 8: pDSP->IIRPeaking(dFrequency, dWidth, dGain, dpCoeffs); break;
        case 9: pDSP->IIRPeakingQ(dFrequency, dWidth, dGain, dpCoeffs); break;
        case 10: pDSP->IIRLowShelf(dFrequency, dWidth, dGain, dpCoeffs); break;
        case 11: pDSP->IIRLowShelfQ(dFrequency, dWidth, dGain, dpCoeffs); break;
        case 12: pDSP->IIRHighShelf(dFrequency, dWidth, dGain, dpCoeffs); break;
        case 13: pDSP->IIRHighShelfQ(dFrequency, dWidth, dGain, dpCoeffs); break;
        // Only type 14 gets here, since each other type has its own case. All six coefficients are
        // required, a0 included, and are stored in the order of CoeffKeys.
        default:
            for (int i = 0; i < 6; i++)
            {
                const clString *pValue = FindParameter(CoeffKeys[i]);
                if (pValue == nullptr)
                    throw clXMatrixPlugin(std::string(cpPrefix) + "missing biquad parameter: " + CoeffKeys[i]);
                dpCoeffs[i] = pValue->ToDouble();
            }
            pDSP->IIRInitializeCascade(dpCoeffs, 6, 1);
            break;
    }
    // Set after everything that can throw in the design, so a failed one never counts as ready.
    bInitialized = true;

    clString strLine("\tIIR plugin initialized with type=");
    strLine += *pType;
    strLine += " freq=";
    strLine += TextOf(pFreq);
    strLine += " bwqs=";
    strLine += strWidth;
    strLine += " gain=";
    strLine += TextOf(pGain);
    strLine += " (";
    strLine += clString::FromFloat(dFrequency);
    strLine += ", ";
    strLine += clString::FromFloat(dWidth);
    strLine += ", ";
    strLine += clString::FromFloat(dGain);
    strLine += ")";
    Log.Add(' ', strLine.c_str());
}

clMatrixPluginIIR::clMatrixPluginIIR(const std::vector<double> &vecCoeffs, int iSectionLength, int iSectionCount)
{
    Log.Add(' ', "\tInitializing plugin \"iir\"");
    // Multiplied in 64 bits, so large arguments cannot overflow and match by accident. Three
    // sections of 6 need exactly 18 coefficients. The check precedes the allocation, so its throw
    // leaves nothing to free.
    const int64_t lProduct = static_cast<int64_t>(iSectionLength) * iSectionCount;
    if (lProduct != static_cast<int64_t>(vecCoeffs.size()))
        throw clXMatrixPlugin(std::string(cpPrefix) + "invalid initialization data: " +
                              std::to_string(vecCoeffs.size()) + " / " + std::to_string(lProduct));
    pDSP = dspop_new();
    try
    {
        pDSP->IIRInitializeCascade(vecCoeffs.data(), iSectionLength, iSectionCount);
    }
    catch (const std::exception &X)
    {
        delete pDSP;
        clRethrow<clXMatrixPlugin>(cpPrefix, X);
    }
    bInitialized = true;
    Log.Add(' ', ("\tCombined IIR plugin initialized with " + std::to_string(lProduct) + " coefficients").c_str());
}

clMatrixPluginIIR::~clMatrixPluginIIR()
{
    delete pDSP;
}

void clMatrixPluginIIR::Process(double *dpBuffer, uint32_t uCount)
{
    if (!bInitialized)
        return;
    // The operator carries its history from one piece to the next, so pieces and blocks must
    // arrive in playing order.
    ForEachPiece(dpBuffer, uCount, [this](double *dpPiece, int32_t lCount) { pDSP->IIRFilterBiquad(dpPiece, lCount); });
}

void clMatrixPluginIIR::Reset()
{
    if (bInitialized)
        pDSP->IIRReset();
}

void clMatrixPluginIIR::GetCoefficients(std::vector<double> &vecCoeffs, int &iSectionLength, int &iSectionCount)
{
    // Six values as one section, a shape that passes the size check of the cascade constructor: 6
    // * 1 = 6.
    vecCoeffs.assign(dpCoeffs, dpCoeffs + 6);
    iSectionLength = 6;
    iSectionCount = 1;
}
