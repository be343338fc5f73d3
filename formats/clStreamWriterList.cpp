#include "formats/clStreamWriterList.h"

#include <algorithm>
#include <string>

#include "formats/PartFile.h"
#include "system/clFileIO.h"
#include "system/clLogFile.h"

namespace
{

// Holds the mutex for the scope.
class QueueLock
{
public:
    explicit QueueLock(clMutex &MutexP) : Mutex(MutexP) { Mutex.Lock(); }
    ~QueueLock() { Mutex.Unlock(); }
    QueueLock(const QueueLock &) = delete;
    QueueLock &operator=(const QueueLock &) = delete;

private:
    clMutex &Mutex;
};

void LogLine(char cLevel, const std::string &strText)
{
    Log.Add(cLevel, strText.c_str());
}

// Logs the exception being handled at level '#' after cpPrefix; call only
// inside a catch block.
void LogCaught(const char *cpPrefix)
{
    try
    {
        throw;
    }
    catch (const std::exception &e)
    {
        LogLine('#', std::string(cpPrefix) + e.what());
    }
    catch (...)
    {
        LogLine('#', std::string(cpPrefix) + "unknown exception");
    }
}

}  // namespace

clStreamWriterList::~clStreamWriterList()
{
    try
    {
        FinishFile(false);
    }
    catch (...)
    {
        LogCaught("clStreamWriterList::~clStreamWriterList(): ");
    }
}

void clStreamWriterList::SetFormat(int32_t iType, uint32_t uRate, uint32_t uBits, uint32_t uChannelsP, bool bVbr,
                                   int32_t iQuality)
{
    if (iType == TYPE_DSF && uChannelsP > 6)
        throw clXStreamWriter("clStreamWriterList::SetFormat(): uChannelsP > 6");
    std::string strLine = "Writer set format: " + std::to_string(iType) + " " + std::to_string(uRate) + "/" +
                          std::to_string(uBits) + "/" + std::to_string(uChannelsP);
    if (iType == TYPE_MP3)
    {
        const char *cpMode = !bVbr ? "CBR," : (iQuality < 10 ? "VBR," : "ABR,");
        strLine += std::string(" [") + cpMode + std::to_string(iQuality) + "]";
    }
    LogLine(' ', strLine);
    if (iType < TYPE_FLAC || iType > TYPE_MP3)
        throw clXStreamWriter("clStreamWriterList::SetFormat(): unsupported format " + std::to_string(iType));
    Type = iType;
    SampleRate = uRate;
    Bits = uBits;
    Channels = uChannelsP;
    Mp3Vbr = bVbr;
    Mp3Quality = iQuality;
}

bool clStreamWriterList::IsActive()
{
    return Type != TYPE_NONE && !QueueEmpty();
}

void clStreamWriterList::AddSplice(const clSplice &Splice)
{
    QueueLock Lock(QueueMutex);
    Splices.push_back(Splice);
}

std::deque<clSplice> clStreamWriterList::GetSplices()
{
    QueueLock Lock(QueueMutex);
    return Splices;
}

void clStreamWriterList::ClearSplices()
{
    std::deque<clSplice> Dropped;
    QueueLock Lock(QueueMutex);
    Dropped.swap(Splices);
}

bool clStreamWriterList::QueueEmpty()
{
    QueueLock Lock(QueueMutex);
    return Splices.empty();
}

bool clStreamWriterList::TakeFront()
{
    QueueLock Lock(QueueMutex);
    if (Splices.empty())
        return false;
    CurrentSplice = Splices.front();
    Remaining = static_cast<uint64_t>(CurrentSplice.frames);
    Written = 0;
    RingOut = 0;
    WriteFailed = false;
    StartAllowance = 0;
    return true;
}

void clStreamWriterList::Begin(uint64_t uiPreroll)
{
    std::string strFirst, strLast;
    {
        QueueLock Lock(QueueMutex);
        if (Splices.empty())
            throw clXStreamWriter("clStreamWriterList::Begin(): empty splice list");
        // Signed in the record; the lengths are counted as unsigned frames.
        const auto Adjust = [uiPreroll](clSplice &Splice, const char *cpWhich, std::string &strLine) {
            if (Splice.frames == 0)
                return;
            uint64_t uiFrames = static_cast<uint64_t>(Splice.frames) + uiPreroll;
            Splice.frames = static_cast<int64_t>(uiFrames);
            strLine = std::string(cpWhich) + " splice adjusted by " + std::to_string(uiPreroll) + " to " +
                      std::to_string(uiFrames);
        };
        Adjust(Splices.front(), "First", strFirst);
        Adjust(Splices.back(), "Last", strLast);
        LastAllowance = Splices.back().frames != 0 ? uiPreroll : 0;
    }
    RunEnded = false;
    Dropping = false;
    if (!strFirst.empty())
        LogLine(' ', strFirst);
    if (!strLast.empty())
        LogLine(' ', strLast);
    if (!TakeFront())
        throw clXStreamWriter("clStreamWriterList::Begin(): empty splice list");
    StartAllowance = uiPreroll;
    if (Type < TYPE_FLAC || Type > TYPE_MP3)
        throw clXStreamWriter("clStreamWriterList::Begin(): unsupported format " + std::to_string(Type));
    CreateOrEnd();
    LogLine('+', std::string("Started splice ") + CurrentSplice.path.c_str());
}

void clStreamWriterList::CreateFile()
{
    OpenFinal = CurrentSplice.path.c_str();
    OpenPart = PartFileName(OpenFinal);
    LastFile = OpenFinal;
    const char *cpName = OpenPart.c_str();
    const clTrackInfo &Track = CurrentSplice.track;
    switch (Type)
    {
        case TYPE_FLAC:
            WriterFLAC.Create(cpName, SampleRate, Bits, Channels, Track);
            break;
        case TYPE_WAV:
        case TYPE_AIFF:
            WriterWave.Create(cpName, SampleRate, Bits, Channels, Type == TYPE_AIFF, Track);
            break;
        case TYPE_DSDIFF:
        case TYPE_DSF:
            CloseDsd();
            DsdWriter = Type == TYPE_DSDIFF ? static_cast<clContentDSD *>(&WriterDSDIFF) : &WriterDSF;
            DsdWriter->Create(cpName, SampleRate, Channels, Track);
            break;
        case TYPE_WAVPACK:
            WriterWV.Create(cpName, SampleRate, Bits, Channels, Track);
            break;
        case TYPE_MP3:
            WriterMP3.Create(cpName, SampleRate, Channels, Mp3Vbr, Mp3Quality, Track);
            break;
        default:
            break;
    }
}

void clStreamWriterList::CreateOrEnd()
{
    try
    {
        CreateFile();
    }
    catch (...)
    {
        // The writer has no file to take blocks: the run ends here, and the
        // caller hears of it once.
        EndAfterFailure();
        throw;
    }
}

void clStreamWriterList::EndAfterFailure()
{
    try
    {
        End(false);
    }
    catch (...)
    {
        LogCaught("clStreamWriterList::EndSplice(): ");
    }
}

bool clStreamWriterList::HoldsTrack() const
{
    if (OpenPart.empty() || WriteFailed)
        return false;
    if (CurrentSplice.frames == 0)
        return true;
    // A 1-bit file ends at its last whole byte.
    const bool bOneBit = Type == TYPE_DSDIFF || Type == TYPE_DSF || (Type == TYPE_WAVPACK && Bits == 1);
    return Remaining < RingOut + (bOneBit ? 8 : 1);
}

void clStreamWriterList::FinishFile(bool bKeep)
{
    const std::string strPart = OpenPart;
    const std::string strFinal = OpenFinal;
    OpenPart.clear();
    OpenFinal.clear();
    const auto Remove = [&strPart] {
        if (!strPart.empty() && clFileIO::Delete(strPart.c_str()))
            LogLine('-', "Unfinished file removed: " + strPart);
    };
    try
    {
        CloseWriter();
    }
    catch (...)
    {
        Remove();
        throw;
    }
    if (!bKeep)
        Remove();
    else if (!strPart.empty())
        clFileIO::Rename(strPart.c_str(), strFinal.c_str());
}

void clStreamWriterList::CloseDsd()
{
    if (DsdWriter == nullptr)
        return;
    // Cleared first: after a failed close no file counts as open.
    clContentDSD *pOpen = DsdWriter;
    DsdWriter = nullptr;
    pOpen->Close();
}

void clStreamWriterList::CloseWriter()
{
    switch (Type)
    {
        case TYPE_FLAC:
            WriterFLAC.Close();
            break;
        case TYPE_WAV:
        case TYPE_AIFF:
            WriterWave.Close();
            break;
        case TYPE_DSDIFF:
        case TYPE_DSF:
            CloseDsd();
            break;
        case TYPE_WAVPACK:
            WriterWV.Close();
            break;
        case TYPE_MP3:
            WriterMP3.Close(false);
            break;
        default:
            break;
    }
}

bool clStreamWriterList::Switch()
{
    try
    {
        FinishFile(HoldsTrack());
    }
    catch (...)
    {
        EndAfterFailure();
        throw;
    }
    {
        QueueLock Lock(QueueMutex);
        if (!Splices.empty())
            Splices.pop_front();
    }
    if (!TakeFront())
    {
        EndSplice();
        return false;
    }
    CreateOrEnd();
    LogLine('/', std::string("Switched to splice ") + CurrentSplice.path.c_str());
    return true;
}

template <class T, class W>
void clStreamWriterList::Cut(const T *tpData, uint64_t uiCount, uint64_t uiPerUnit, W Write)
{
    const auto Put = [this, &Write](const T *tpFrom, uint64_t uiValues) {
        try
        {
            Write(tpFrom, uiValues);
        }
        catch (...)
        {
            WriteFailed = true;
            throw;
        }
    };
    while (uiCount > 0 && !Dropping)
    {
        // Open-ended, also when a switch inside this block reached one.
        if (Remaining == 0)
        {
            Put(tpData, uiCount * Channels);
            Written += uiPerUnit * uiCount;
            return;
        }
        uint64_t uiPart = std::min(Remaining / uiPerUnit, uiCount);
        if (uiPart > 0)
            Put(tpData, uiPart * Channels);
        Written += uiPerUnit * uiPart;
        tpData += uiPart * Channels;
        uiCount -= uiPart;
        Remaining -= uiPerUnit * uiPart;
        // 1-bit: the 1 to 7 samples short of a byte are left to the next file.
        if (Remaining / uiPerUnit != 0)
            continue;
        if (!SpliceFull())
            return;
    }
}

bool clStreamWriterList::SpliceFull()
{
    // An ended run's tail is not written: the next file starts with StartRun.
    if (!RunEnded)
        return Switch();
    Dropping = true;
    return true;
}

void clStreamWriterList::ShortenSplice(uint32_t uSource, uint64_t uiFrames)
{
    bool bCurrentFull = false;
    {
        QueueLock Lock(QueueMutex);
        const auto itSplice = std::find_if(Splices.begin(), Splices.end(), [uSource](const clSplice &Splice) {
            return Splice.source == uSource && Splice.frames != 0;
        });
        if (itSplice == Splices.end())
            return;
        // A queued splice keeps a frame: 0 would make it open-ended.
        const uint64_t uiFrom = static_cast<uint64_t>(itSplice->frames);
        uint64_t uiCut = std::min(uiFrames, uiFrom - 1);
        if (itSplice == Splices.begin() && !CurrentSplice.path.IsEmpty())
        {
            // The file being written: what it still takes, with the
            // allowances of the runs, is counted in Remaining.
            if (Dropping || Remaining == 0)
                return;
            uiCut = std::min(uiFrames, Remaining);
            Remaining -= uiCut;
            bCurrentFull = Remaining == 0;
        }
        itSplice->frames = static_cast<int64_t>(uiFrom - std::min(uiCut, uiFrom - 1));
        LogLine(' ', std::string("Splice ") + itSplice->path.c_str() + " shortened by " + std::to_string(uiCut) +
                         " frames");
    }
    if (bCurrentFull)
        SpliceFull();
}

void clStreamWriterList::EndOpenSplice(uint32_t uSource, uint64_t uiFrames)
{
    bool bCurrentFull = false;
    {
        QueueLock Lock(QueueMutex);
        const auto itSplice = std::find_if(Splices.begin(), Splices.end(), [uSource](const clSplice &Splice) {
            return Splice.source == uSource && Splice.frames == 0;
        });
        // The last file takes the rest in any case.
        if (itSplice == Splices.end() || itSplice + 1 == Splices.end())
            return;
        uint64_t uiTotal = std::max<uint64_t>(uiFrames, 1);
        if (itSplice == Splices.begin() && !CurrentSplice.path.IsEmpty())
        {
            uiTotal = std::max(uiTotal + StartAllowance, Written);
            Remaining = uiTotal - Written;
            bCurrentFull = Remaining == 0;
        }
        itSplice->frames = static_cast<int64_t>(uiTotal);
        LogLine(' ', std::string("Splice ") + itSplice->path.c_str() + " ends after " + std::to_string(uiTotal) +
                         " frames");
    }
    if (bCurrentFull)
        SpliceFull();
}

void clStreamWriterList::EndRun(uint64_t uiRingOut)
{
    if (CurrentSplice.path.IsEmpty() || Remaining == 0 || RunEnded)
        return;
    RunEnded = true;
    // The run's last file already full: the file just begun waits for the
    // next run.
    if (Written == 0)
    {
        Dropping = true;
        NextOnStart = false;
        return;
    }
    Remaining += uiRingOut;
    RingOut = uiRingOut;
    NextOnStart = true;
    LogLine(' ', "End of run: splice adjusted by " + std::to_string(uiRingOut) + " to " + std::to_string(Remaining));
}

void clStreamWriterList::StartRun(uint64_t uiPreroll)
{
    if (!RunEnded)
        return;
    RunEnded = false;
    Dropping = false;
    // Also when the tail was too short to fill the ended run's last file.
    if (NextOnStart && !Switch())
        return;
    StartAllowance = uiPreroll;
    bool bLast = false;
    {
        QueueLock Lock(QueueMutex);
        bLast = Splices.size() <= 1;
        // Also behind an open-ended file, which ends with its track.
        if (!bLast && Splices.back().frames != 0)
            Splices.back().frames = static_cast<int64_t>(static_cast<uint64_t>(Splices.back().frames) + uiPreroll -
                                                         LastAllowance);
    }
    const uint64_t uiLast = LastAllowance;
    LastAllowance = uiPreroll;
    if (Remaining == 0)
        return;
    Remaining += uiPreroll;
    if (bLast)
        Remaining = Remaining + uiPreroll - uiLast;
    LogLine(' ', "Start of run: splice adjusted by " + std::to_string(uiPreroll) + " to " + std::to_string(Remaining));
}

void clStreamWriterList::WritePCM(const int32_t *ipSamples, uint64_t uiFrames)
{
    if (Type == TYPE_NONE || Type == TYPE_DSDIFF || Type == TYPE_DSF || CurrentSplice.path.IsEmpty() ||
        QueueEmpty())
        return;
    const auto Write = [this](const int32_t *ipFrom, uint64_t uiCount) {
        switch (Type)
        {
            case TYPE_FLAC:
                WriterFLAC.Write(ipFrom, uiCount);
                break;
            case TYPE_WAV:
            case TYPE_AIFF:
                WriterWave.Write(ipFrom, uiCount);
                break;
            case TYPE_WAVPACK:
                WriterWV.Write(ipFrom, uiCount);
                break;
            case TYPE_MP3:
                WriterMP3.Write(ipFrom, uiCount);
                break;
            default:
                break;
        }
    };
    Cut(ipSamples, uiFrames, 1, Write);
}

void clStreamWriterList::WriteSDM(const uint8_t *ucpBytes, uint64_t uiCount)
{
    if (Type == TYPE_NONE || (Type != TYPE_WAVPACK && DsdWriter == nullptr) || CurrentSplice.path.IsEmpty() ||
        QueueEmpty())
        return;
    const auto Write = [this](const uint8_t *ucpFrom, uint64_t uiBytes) {
        if (Type == TYPE_WAVPACK)
            WriterWV.Write(ucpFrom, uiBytes);
        else
            DsdWriter->Write(ucpFrom, uiBytes);
    };
    Cut(ucpBytes, uiCount, 8, Write);
}

void clStreamWriterList::EndSplice()
{
    End(true);
}

void clStreamWriterList::AbandonSplice()
{
    End(false);
}

void clStreamWriterList::End(bool bMayKeep)
{
    if (!CurrentSplice.path.IsEmpty())
        LogLine('-', std::string("End splice ") + CurrentSplice.path.c_str() + " at " + std::to_string(Remaining));
    const bool bKeep = bMayKeep && HoldsTrack();
    CurrentSplice = clSplice();
    Remaining = 0;
    RunEnded = false;
    Dropping = false;
    NextOnStart = false;
    ClearSplices();
    FinishFile(bKeep);
}
