// Parametric-equaliser files: "Preamp: -6.5 dB" and lines such as
// "Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.41".
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/clException.h"
#include "engine/clTarvanelEngine.h"
#include "engine/matrix/clMatrixPluginIIR.h"
#include "system/clLogFile.h"

namespace
{
constexpr const char *cpSeparators = " \t\r\n";

// A filter line's type words: the text they add and, for some, a default
// width (the q text 1/sqrt(2), or an s text).
struct TypeToken
{
    const char *cpToken;
    const char *cpType;
    bool bQ;
    const char *cpS;
};
// LS and HS start from an s width, the words with Q or C behind them from the q text. "6dB" and
// "12dB" add no type of their own and only replace the s text, so "LS 6dB" first sets 0.9 and then
// 0.5.
constexpr TypeToken TypeTokens[] = {
    {"PK", "type=peak;", false, nullptr},     {"Modal", "type=peak;", false, nullptr},
    {"LP", "type=lp;", true, nullptr},        {"LPQ", "type=lp;", true, nullptr},
    {"HP", "type=hp;", true, nullptr},        {"HPQ", "type=hp;", true, nullptr},
    {"LS", "type=lshelf;", false, "0.9"},     {"HS", "type=hshelf;", false, "0.9"},
    {"LSQ", "type=lshelf;", true, nullptr},   {"HSQ", "type=hshelf;", true, nullptr},
    {"LSC", "type=lshelf;", true, nullptr},   {"HSC", "type=hshelf;", true, nullptr},
    {"NO", "type=notch;q=50;", false, nullptr}, {"AP", "type=ap;", false, nullptr},
    {"6dB", "", false, "0.5"},                {"12dB", "", false, "1.0"}};

struct FileCloser
{
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(FILE *pFile) const { std::fclose(pFile); }
};

// The "iir:" spec of a filter line's tokens (the text behind its colon);
// bOff set when an "OFF" or "None" ended the scan.
clString FilterSpec(clString strTokens, bool &bOff)
{
    bOff = false;
    // Both widths are held back until the scan ends, so that a later word can replace a type's
    // default. "ON PK Fc 100 Hz Gain -3.0 dB Q 1.41" gives "iir:type=peak;f=100;g=-3.0;q=1.41;";
    // words that match nothing, such as ON, Hz and dB, drop out.
    clString strQ;
    clString strS;
    clString strInvSqrt2;
    // 1/sqrt(2) is the Q at which a second-order low-pass or high-pass is maximally flat.
    strInvSqrt2.FloatC(0.7071067811865475);
    clString strSpec("iir:");
    const std::vector<clString> vecTokens = strTokens.Split(cpSeparators);
    for (size_t i = 0; i < vecTokens.size(); i++)
    {
        const clString &strToken = vecTokens[i];
        if (strToken.Equals("OFF") || strToken.Equals("None"))
        {
            bOff = true;
            break;
        }
        bool bType = false;
        for (const TypeToken &Type : TypeTokens)
            if (strToken.Equals(Type.cpToken))
            {
                strSpec += Type.cpType;
                // The last word to set a width wins, so a default stands only until an explicit
                // "Q" further along the line.
                if (Type.bQ)
                    strQ = strInvSqrt2;
                if (Type.cpS != nullptr)
                    strS = Type.cpS;
                bType = true;
                break;
            }
        // A keyword that is the last word has no value behind it and is ignored; this test also
        // keeps the ++i below inside the vector.
        if (bType || i + 1 >= vecTokens.size())
            continue;
        // The ++i consumes the value, so it is not itself looked up as a keyword. Its text is
        // copied unparsed; a bad number shows only when the plug-in is constructed from the spec.
        if (strToken.Equals("Fc"))
            strSpec += clString("f=") + vecTokens[++i] + ";";
        else if (strToken.Equals("Gain"))
            strSpec += clString("g=") + vecTokens[++i] + ";";
        else if (strToken.Equals("Q"))
            strQ = vecTokens[++i];
        else if (strToken.Equals("S"))
            strS = vecTokens[++i];
    }
    if (!strQ.IsEmpty())
        strSpec += clString("q=") + strQ + ";";
    if (!strS.IsEmpty())
        strSpec += clString("s=") + strS + ";";
    return strSpec;
}

clString PipelinePrefix(uint32_t uPipeline)
{
    return clString("Pipeline [") + clString(uPipeline) + "] ";
}

// A filter line that is switched on and gives no filter.
void LogUnused(uint32_t uPipeline, const char *cpLine)
{
    // Cuts at the line end to keep the log entry on one line; a last line without a newline is
    // taken whole.
    const std::string strLine(cpLine, std::strcspn(cpLine, "\r\n"));
    Log.Add('#', (std::string("clMatrixPluginIIR::LoadFilters(): ") + PipelinePrefix(uPipeline).c_str() +
                  "no filter from line \"" + strLine + "\"")
                     .c_str());
}

// The UTF-8 byte-order mark some editors write at a file's start.
constexpr char cpByteOrderMark[] = "\xEF\xBB\xBF";
}

bool clMatrixPluginIIR::LoadFilters(clTarvanelEngine &Engine, uint32_t uPipeline, const clString &strPath)
{
    std::unique_ptr<FILE, FileCloser> upFile(std::fopen(strPath.c_str(), "r"));
    if (!upFile)
        return false;
    try
    {
        // Sections of all filter lines collect here and reach the engine only after the loop, so
        // an exception on one line leaves the process list as it was.
        std::vector<double> vecSections;
        int iSectionLength = 0;
        int iSectionCount = 0;
        char cpLine[4096];
        bool bFirst = true;
        while (std::fgets(cpLine, sizeof(cpLine), upFile.get()) != nullptr)
        {
            const char *cpText = cpLine;
            // Only the first read can carry the mark; left in place, it would keep the line from
            // beginning with "Preamp" or "Filter".
            if (bFirst && std::strncmp(cpText, cpByteOrderMark, 3) == 0)
                cpText += 3;
            bFirst = false;
            clString strLine(cpText);
            if (strLine.BeginsWith("Preamp"))
            {
                const std::vector<clString> vecTokens = strLine.Split(cpSeparators);
                if (vecTokens.size() < 2)
                    continue;
                // "Preamp: -6.5 dB" splits into "Preamp:", "-6.5" and "dB", so the number is word
                // 1.
                const double dDb = vecTokens[1].ToDouble();
                double &dGain = Engine.ChannelMap[uPipeline].dGain;
                // Decibels become an amplitude factor: -6.5 dB multiplies by about 0.473. Because
                // the gain is scaled in place, several such lines add up in dB, and the log shows
                // the new total behind the arrow.
                dGain *= std::pow(10.0, dDb / 20.0);
                Log.Add(' ', (PipelinePrefix(uPipeline) + "gain adjustment of " + clString(dDb) + " -> " +
                              clString(20.0 * std::log10(dGain)))
                                 .c_str());
                continue;
            }
            // "Filter" fills positions 0 to 5, so its colon stands at 6 or later, at 8 in "Filter
            // 1:". The test also rules out a negative index before the cast to unsigned.
            const int32_t iColon = strLine.Find(':');
            if (!strLine.BeginsWith("Filter") || iColon < 6)
                continue;
            bool bOff = false;
            const clString strSpec = FilterSpec(strLine.SubString(static_cast<uint32_t>(iColon) + 1), bOff);
            // A spec this short cannot name a type: "iir:" has 4 characters and "iir:type=ap;"
            // already 12. "iir:f=100;" has exactly 10 and stops here; "iir:f=1000;" passes and is
            // caught below as unconfigured.
            if (strSpec.GetLength() <= 10)
            {
                if (!bOff)
                    LogUnused(uPipeline, cpText);
                continue;
            }
            Log.Add(' ', (PipelinePrefix(uPipeline) + "loaded parameters for filter spec: \"" + strSpec + "\"").c_str());
            // Without a base rate nothing can be designed, so filter lines are only logged, while
            // preamplifier lines still take effect.
            if (Engine.uBaseRate == 0)
                continue;
            // Lives for one pass only: it designs the section, which is then copied out of it.
            clMatrixPluginIIR Filter(Engine.uBaseRate, strSpec);
            // A spec that leaves the filter unconfigured has no section to add.
            if (!Filter.IsInitialized())
            {
                LogUnused(uPipeline, cpText);
                continue;
            }
            std::vector<double> vecCoeffs;
            int iLength = 0;
            int iCount = 0;
            Filter.GetCoefficients(vecCoeffs, iLength, iCount);
            // The cascade has one section length for all its sections, so the first filter fixes
            // it and a different one cannot be joined on.
            if (iSectionLength == 0)
                iSectionLength = iLength;
            else if (iLength != iSectionLength)
                throw clXMatrixPlugin("biquad size mismatch");
            // Sections lie back to back in file order. Three filters of six values give 18 values,
            // length 6 and count 3, the product the cascade constructor checks.
            vecSections.insert(vecSections.end(), vecCoeffs.begin(), vecCoeffs.end());
            iSectionCount += iCount;
        }
        // A file with no usable filter appends no plug-in and still counts as loaded.
        if (iSectionCount >= 1)
            Engine.ProcessList[uPipeline].push_back(
                std::make_shared<clMatrixPluginIIR>(vecSections, iSectionLength, iSectionCount));
    }
    catch (const std::exception &X)
    {
        clRethrow<clXMatrixPlugin>("clMatrixPluginIIR::LoadFilters(): ", X);
    }
    return true;
}
