// The converter's output format and its splices: one output file per track
// of the source when the destination is a folder, else one file for
// everything.
#include <algorithm>
#include <cstdio>
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"
#include "system/clDirEntry.h"
#include "system/clXmlElement.h"

namespace
{
const char *WriterTypeName(int32_t iType)
{
    switch (iType)
    {
        case clStreamWriterList::TYPE_NONE:
            return "none";
        case clStreamWriterList::TYPE_FLAC:
            return "FLAC";
        case clStreamWriterList::TYPE_WAV:
            return "WAV";
        case clStreamWriterList::TYPE_AIFF:
            return "AIFF";
        case clStreamWriterList::TYPE_DSDIFF:
            return "DSDIFF";
        case clStreamWriterList::TYPE_DSF:
            return "DSF";
        case clStreamWriterList::TYPE_WAVPACK:
            return "WavPack";
        default:
            return "unknown";
    }
}

const char *WriterExtension(int32_t iType)
{
    switch (iType)
    {
        case clStreamWriterList::TYPE_FLAC:
            return ".flac";
        case clStreamWriterList::TYPE_WAV:
            return ".wav";
        case clStreamWriterList::TYPE_AIFF:
            return ".aiff";
        case clStreamWriterList::TYPE_DSDIFF:
            return ".dff";
        case clStreamWriterList::TYPE_DSF:
            return ".dsf";
        case clStreamWriterList::TYPE_WAVPACK:
            return ".wv";
        case clStreamWriterList::TYPE_MP3:
            return ".mp3";
        default:
            return ".raw";
    }
}

// The stem of a source name: the part between its last separator ('/' or
// '\') and its last dot, so that no name can lead out of the destination
// folder. Throws "incomplete source file path" when the name has no dot
// after its last separator or nothing before that dot.
clString SourceBaseName(const clString &strName)
{
    const int32_t lSeparator = std::max(strName.RFind('/'), strName.RFind('\\'));
    const int32_t lDot = strName.RFind('.');
    if (lDot <= lSeparator + 1)
        throw clXTarvanelEngine("incomplete source file path");
    const uint32_t uStart = uint32_t(lSeparator + 1);
    return strName.SubString(uStart, uint32_t(lDot) - uStart);
}

// A switch attribute of Element that counts as 0 when absent.
bool SwitchOn(const clXmlElement &Element, const char *cpName)
{
    const clString *pValue = nullptr;
    return Element.GetAttribute(&pValue, cpName) && pValue->ToInt() != 0;
}
}  // namespace

void clTarvanelEngine::WriterSetFormat(int32_t iType, bool bFlag, int32_t iValue)
{
    iWriterType = iType;
    bWriterFlag = bFlag;
    iWriterBits = iValue;
    std::string strText = "Set format: ";
    if (iType == clStreamWriterList::TYPE_MP3)
    {
        const char *cpMode = !bFlag ? "cbr," : (iValue < 10 ? "vbr," : "abr,");
        strText += std::string("MP3(") + cpMode + std::to_string(iValue) + ")";
    }
    else
        strText += WriterTypeName(iType);
    Log.Add(' ', strText.c_str());
}

bool clTarvanelEngine::WriterAddSplice(const clSplice &Splice)
{
    try
    {
        WriterList.AddSplice(Splice);
        Log.Add(' ', (std::string("Add splice: ") + Splice.path.c_str()).c_str());
        return true;
    }
    catch (const clException &X)
    {
        Log.Add('#', (std::string("clTarvanelEngine::WriterAddSplice(): ") + X.what()).c_str());
        return false;
    }
}

std::deque<clSplice> &clTarvanelEngine::WriterGetSplices(std::deque<clSplice> &Splices)
{
    try
    {
        Splices = WriterList.GetSplices();
        return Splices;
    }
    catch (const clException &X)
    {
        clRethrow<clXTarvanelEngine>("clTarvanelEngine::WriterGetSplices(): ", X);
    }
}

void clTarvanelEngine::WriterClearSplices()
{
    try
    {
        WriterList.ClearSplices();
        vecSkippedTracks.clear();
        Log.Add(' ', "Clear splices");
    }
    catch (const clException &X)
    {
        clRethrow<clXTarvanelEngine>("clTarvanelEngine::WriterClearSplices(): ", X);
    }
}

bool clTarvanelEngine::SplicesMapChannels()
{
    if (XmlEngine == nullptr)
        return false;
    clXmlElement *pMatrix = nullptr;
    if (!strMatrixProfile.IsEmpty())
        XmlEngine->FindElement(&pMatrix, "matrix_profile", "name", strMatrixProfile.c_str());
    else if (XmlEngine->GetElement(&pMatrix, "matrix") && !SwitchOn(*pMatrix, "enabled"))
        pMatrix = nullptr;
    return pMatrix != nullptr && SwitchOn(*pMatrix, "channel_map");
}

void clTarvanelEngine::WriterCreateSplices(const clString &strDestination)
{
    if (Transport == nullptr || AEngine == nullptr)
        return;
    vecSkippedTracks.clear();
    if (iWriterType == clStreamWriterList::TYPE_NONE)
    {
        WriterList.ClearSplices();
        return;
    }
    try
    {
        const uint32_t uOutputRate = AEngine->GetSampleRate();
        const bool bMapChannels = SplicesMapChannels();
        const char *cpExtension = WriterExtension(iWriterType);
        WriterList.ClearSplices();
        if (!clDirEntry::IsDirectory(strDestination))
        {
            clSplice Splice;
            Splice.path = strDestination + cpExtension;
            Splice.frames = 0;
            Splice.track.bLayout = bMapChannels;
            WriterList.AddSplice(Splice);
            Log.Add(' ', (std::string("\tSingle splice ") + Splice.path.c_str()).c_str());
            return;
        }
        if (uOutputRate == 0)
            throw clXTarvanelEngine("output rate is 0");
        // A track that gives no destination is left out of the run alone.
        std::string strSkipped;
        for (uint32_t uTrack = Transport->GetFirstTrack(); uTrack <= Transport->GetLastTrack(); uTrack++)
            try
            {
                AddTrackSplice(strDestination, uTrack, uOutputRate, bMapChannels, cpExtension);
            }
            catch (const clXTarvanelEngine &X)
            {
                vecSkippedTracks.push_back(uTrack);
                strSkipped += (strSkipped.empty() ? "" : "; ") + SpliceSourceName(uTrack) + ": " + X.what();
            }
        if (!strSkipped.empty())
            Log.Add('!', ("clTarvanelEngine::WriterCreateSplices(): not converted: " + strSkipped).c_str());
    }
    catch (const clException &X)
    {
        clRethrow<clXTarvanelEngine>("clTarvanelEngine::WriterCreateSplices(): ", X);
    }
}

uint64_t clTarvanelEngine::OutputFrames(uint64_t uiFrames, uint32_t uRate, uint32_t uOutputRate)
{
    if (uiFrames == 0)
        return 0;
    int32_t lFactorSource = 0;
    int32_t lFactorOutput = 0;
    clDSPOp::SmallestCommonMultiple(int32_t(uRate), int32_t(uOutputRate), &lFactorSource, &lFactorOutput);
    return uiFrames * uint64_t(lFactorSource) / uint64_t(lFactorOutput);
}

bool clTarvanelEngine::IsSkippedTrack(uint32_t uTrack) const
{
    return iWriterType != clStreamWriterList::TYPE_NONE &&
           std::find(vecSkippedTracks.begin(), vecSkippedTracks.end(), uTrack) != vecSkippedTracks.end();
}

bool clTarvanelEngine::PassSkippedTracks(bool bSelected)
{
    while (bSelected && IsSkippedTrack(Transport->GetCurrentTrack()))
        bSelected = Transport->Next();
    return bSelected;
}

std::string clTarvanelEngine::SpliceSourceName(uint32_t uTrack)
{
    clString strName = Transport->GetTrackFile(uTrack);
    if (strName.IsEmpty())
        strName = Transport->GetTrackURI(uTrack);
    if (!strName.IsEmpty())
        return strName.c_str();
    return "track " + std::to_string(Transport->GetTrackNumber(uTrack));
}

uint64_t clTarvanelEngine::SpliceFrames(uint32_t uTrack, uint32_t uOutputRate)
{
    uint32_t uRate = Transport->GetTrackRate(uTrack);
    if (uRate == 0)
        uRate = Transport->GetSampleRate();
    if (uRate == 0)
        throw clXTarvanelEngine("track rate is 0");
    return OutputFrames(Transport->GetTrackFrames(uTrack), uRate, uOutputRate);
}

void clTarvanelEngine::LogSplice(const clSplice &Splice, uint32_t uOutputRate)
{
    clString strSeconds;
    strSeconds.SetDouble(double(Splice.frames) / double(uOutputRate));
    Log.Add(' ', (std::string("\tSplice ") + Splice.path.c_str() + " length " + std::to_string(Splice.frames) +
                  " frames " + strSeconds.c_str() + " s")
                     .c_str());
}

void clTarvanelEngine::AddTrackSplice(const clString &strDestination, uint32_t uTrack, uint32_t uOutputRate,
                                      bool bMapChannels, const char *cpExtension)
{
    const uint64_t uiFrames = SpliceFrames(uTrack, uOutputRate);
    clString strName = Transport->GetTrackFile(uTrack);
    if (strName.IsEmpty())
        strName = Transport->GetTrackURI(uTrack);
    clSplice Splice;
    Splice.path = strDestination;
    if (strName.IsEmpty())
    {
        char cpNumber[16];
        std::snprintf(cpNumber, sizeof(cpNumber), "%02u-track", Transport->GetTrackNumber(uTrack));
        if (!Splice.path.EndsWithChar('/'))
            Splice.path += "/";
        Splice.path += cpNumber;
    }
    else
    {
        Splice.path += "/";
        Splice.path += SourceBaseName(strName);
    }
    Splice.path += cpExtension;
    Splice.frames = int64_t(uiFrames);
    Splice.source = uTrack;
    Splice.track = *Transport->GetTrackInfo(uTrack);
    if (bMapChannels)
        Splice.track.bLayout = true;
    WriterList.AddSplice(Splice);
    LogSplice(Splice, uOutputRate);
}

void clTarvanelEngine::RecutSplices()
{
    const uint32_t uOutputRate = AEngine->GetSampleRate();
    std::deque<clSplice> Splices = WriterList.GetSplices();
    bool bChanged = false;
    for (clSplice &Splice : Splices)
        if (Splice.source != 0 && Splice.frames != 0)
        {
            const int64_t lFrames = int64_t(SpliceFrames(Splice.source, uOutputRate));
            bChanged = bChanged || lFrames != Splice.frames;
            Splice.frames = lFrames;
        }
    if (!bChanged)
        return;
    Log.Add(' ', ("Splices cut again at " + std::to_string(uOutputRate) + " Hz").c_str());
    WriterList.ClearSplices();
    for (const clSplice &Splice : Splices)
    {
        WriterList.AddSplice(Splice);
        LogSplice(Splice, uOutputRate);
    }
}
