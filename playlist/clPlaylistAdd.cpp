// Adding entries to the playlist: files, folders and addresses.
#include "playlist/clPlaylist.h"

#include <memory>
#include <string>
#include <utility>

#include "net/http/clStreamReaderHTTP.h"
#include "net/stream/clStreamReaderFile.h"
#include "playlist/clGatheredInfo.h"
#include "playlist/clSourceTable.h"
#include "sources/StreamReaderFactory.h"
#include "sources/clReadDSD.h"
#include "sources/clReadFLAC.h"
#include "sources/clReadMP3.h"
#include "sources/clReadRAW.h"
#include "sources/clReadWAV.h"
#include "sources/clReadWV.h"
#include "system/clDirEntry.h"
#include "system/clFileIO.h"
#include "system/clLogFile.h"

namespace
{

using eRow = clSourceTable::eRow;

// An unopened reader of a reader row.
std::unique_ptr<clAudioTransport> MakeProbe(eRow Row)
{
    // Both callers turn away None, M3U and PLS before they ask for a reader, so default stands for
    // MP3 and not for an unknown format.
    switch (Row)
    {
        case eRow::Raw:
            return std::make_unique<clReadRAW>();
        case eRow::DSD:
            return std::make_unique<clReadDSD>();
        case eRow::FLAC:
            return std::make_unique<clReadFLAC>();
        case eRow::WAV:
            return std::make_unique<clReadWAV>();
        case eRow::WavPack:
            return std::make_unique<clReadWV>();
        default:
            return std::make_unique<clReadMP3>();
    }
}

// The reader of a reader row opened on upStream, ready to play; throws the
// reader's "clReadX::clReadX()" when the stream does not open.
std::shared_ptr<clAudioTransport> MakeOpened(eRow Row, std::unique_ptr<clStreamReader> upStream, bool bResetSDM)
{
    switch (Row)
    {
        case eRow::Raw:
            return std::make_shared<clReadRAW>(std::move(upStream));
        case eRow::DSD:
        {
            // The concrete type is kept here because SetResetSDM is called through it before the
            // reader goes out as a clAudioTransport.
            auto spDSD = std::make_shared<clReadDSD>(std::move(upStream));
            spDSD->SetResetSDM(bResetSDM);
            return spDSD;
        }
        case eRow::FLAC:
            return std::make_shared<clReadFLAC>(std::move(upStream));
        case eRow::WAV:
            return std::make_shared<clReadWAV>(std::move(upStream));
        case eRow::WavPack:
            return std::make_shared<clReadWV>(std::move(upStream));
        default:
            return std::make_shared<clReadMP3>(std::move(upStream));
    }
}

// The list's 1-bit flag from the first entry's probing reader: fixed by the
// container for DSD, FLAC, WAV and MP3, the reader's for WavPack and raw.
bool ProbedSDM(eRow Row, clAudioTransport &Reader)
{
    // Both call sites come here after OpenURI has succeeded, since IsSDM() is answered by the
    // reader itself for WavPack and raw.
    switch (Row)
    {
        case eRow::DSD:
            return true;
        case eRow::WavPack:
        case eRow::Raw:
            return Reader.IsSDM();
        default:
            return false;
    }
}

// The catch-all line: cpOperation, the argument in double quotes, "): " and
// the text.
void LogFailure(const char *cpOperation, const char *cpArgument, const clException &X)
{
    // cpOperation has to bring its own opening parenthesis, as in "clPlaylist::AddFile(". A null
    // argument is logged as empty quotes, because appending a null pointer to a std::string is
    // undefined.
    Log.Add('#', (std::string(cpOperation) + "\"" + (cpArgument != nullptr ? cpArgument : "") + "\"): " + X.what())
                     .c_str());
}

}  // namespace

// Probes the file once for length, track info and rate, then appends an entry without a reader. A
// list file is passed to its loader, whose result is returned. A clException ends as a log line
// and false, so AddListed can go on with the next file.
bool clPlaylist::AddFile(const char *cpPath)
{
    try
    {
        const clString strPath(cpPath);
        const clString strAddress = clString("file://") + strPath;
        if (!clDirEntry::IsFile(strPath))
            return false;
        const eRow Row = clSourceTable::ForFile(strPath);
        if (Row == eRow::M3U)
            return LoadM3U(strPath);
        if (Row == eRow::PLS)
            return LoadPLS(strPath);
        if (Row == eRow::None)
            return false;
        std::unique_ptr<clAudioTransport> upReader = MakeProbe(Row);
        // release() hands over the raw pointer, so this function no longer frees the stream,
        // whether OpenURI succeeds or not.
        if (!upReader->OpenURI(CreateStreamReader(strAddress.c_str(), false, false).release(), true))
            return false;
        const uint32_t uTrack = upReader->GetCurrentTrack();
        const double dLength = upReader->GetTrackLength(uTrack);
        // The final nullptr is the place of an opened reader. The probe dies when the function
        // returns, so its values are passed on while it is still alive.
        Append(clPlaylistEntry(clSourceTable::TypeOf(Row), strAddress.c_str(), nullptr, dLength,
                               *upReader->GetTrackInfo(uTrack), false, false, false, nullptr),
               ProbedSDM(Row, *upReader), upReader->GetSampleRate());
        return true;
    }
    catch (const clException &X)
    {
        LogFailure("clPlaylist::AddFile(", cpPath, X);
        return false;
    }
}

// True means that the folder was read, not that anything was added: the results of the single
// files are not collected.
bool clPlaylist::AddDirectory(const char *cpPath, bool bTopOnly)
{
    try
    {
        const clString strPath(cpPath);
        if (strPath.IsEmpty())
            return false;
        clDirEntry Listing;
        if (bTopOnly)
            Listing.ReadDir(strPath);
        else
            Listing.ReadTree(strPath);
        AddListed(Listing, bTopOnly);
        return true;
    }
    catch (const clException &X)
    {
        LogFailure("clPlaylist::AddDirectory(", cpPath, X);
        return false;
    }
}

// Works depth first, with the files of the subfolders added before those of the folder itself. The
// recursion passes false, so the early stop below applies to the top folder alone.
void clPlaylist::AddListed(const clDirEntry &Folder, bool bTopOnly)
{
    for (const auto &[strName, upFolder] : Folder.mapDirectories)
        AddListed(*upFolder, false);
    for (const auto &[strName, upFile] : Folder.mapFiles)
    {
        // Path and name are joined without a separator, so Folder.strPath has to end in one. The
        // result is ignored on purpose of the walk: a file that is refused does not end it.
        AddFile((Folder.strPath + strName).c_str());
        // The test looks at the whole list and not at the file just tried, so refused files are
        // passed over while the list has no track.
        if (bTopOnly && GetLastTrack() != 0)
            return;
    }
}

// An address takes one of four ways: "audio:" is appended unopened, a list loads its entries, an
// address with pMetadata becomes an entry without a probe, and the rest is probed by a reader. A
// clException on the way is logged and gives false.
bool clPlaylist::AddURI(const char *cpURI, bool bTransient, bool bSecure, const clXmlElement *pMetadata,
                        bool bPreopen, bool bFreewheel)
{
    try
    {
        if (clString(cpURI).BeginsWith("audio:"))
        {
            // Nothing is opened here, so length and rate are 0 and the track info is a default
            // one.
            Append(clPlaylistEntry(TRANSPORT_AUDIO, cpURI, nullptr, 0.0, clTrackInfo(), bTransient, bSecure, false,
                                   nullptr),
                   false, 0);
            return true;
        }

        // Opening a FIFO or a device could block for good.
        const clString strURI(cpURI);
        if (!strURI.BeginsWith("http:") && !strURI.BeginsWith("https:"))
        {
            const clString strPath(clStreamReaderFile::GetPath(cpURI));
            // A path that does not exist passes this test and is left to CreateStreamReader; an
            // existing folder, FIFO or device is refused before it is opened.
            if (clFileIO::Exists(strPath.c_str()) && !clDirEntry::IsFile(strPath))
                throw clXTransport("not a regular file");
        }
        std::unique_ptr<clStreamReader> upStream = CreateStreamReader(cpURI, false, bFreewheel);
        // Type and address are copied now because upStream is later reset, moved or released. From
        // here on the stream's own URI counts, not cpURI.
        const clString strMimeType(upStream->GetContentType());
        const clString strAddress = upStream->URI;
        // pHTTP only borrows the object upStream owns and must not be used once the stream is
        // given away. bHTTP keeps the answer for the code further down.
        auto *pHTTP = dynamic_cast<clStreamReaderHTTP *>(upStream.get());
        const bool bHTTP = pHTTP != nullptr;
        clGatheredInfo Gathered;
        if (bHTTP)
            Gathered.ReadHeaders(
                [pHTTP](const char *cpName) { return pHTTP->HasHeader(cpName) ? &pHTTP->GetHeader(cpName) : nullptr; });
        if (pMetadata != nullptr)
            Gathered.ReadMetadata(*pMetadata);

        const eRow Row = clSourceTable::ForAddress(strAddress, strMimeType);
        if (Row == eRow::None)
        {
            Log.Add('#', (clString("clPlaylist::AddURI(): unknown mime type: ") + strMimeType).c_str());
            return false;
        }
        if (Row == eRow::M3U || Row == eRow::PLS)
        {
            // Loading stays in scope until the nested load is done. An address it does not report
            // as first is refused before the text is read.
            clListLoad Loading(*this, strAddress);
            if (!Loading.IsFirst())
                return false;
            upStream->Start(true);
            clAlloc Block;
            ReadListText(*upStream, Block, true);
            // An empty list counts as an error and not as a list without entries: the throw ends
            // in the catch below and AddURI returns false.
            if (Block.GetSize() == 0)
                throw clException("clStreamReader::Read() < Data.Size()");
            // The text is already in Block, so the stream is freed before the list's entries are
            // handled.
            upStream.reset();
            if (!(Row == eRow::M3U ? LoadM3U(Block, false, nullptr) : LoadPLS(Block, false, nullptr)))
                return false;
            // The cover goes to the last entry the list added.
            clSafeMutex Guard(&Mutex);
            Guard.Lock();
            // back() on an empty deque is undefined, hence the test under the same lock.
            if (!dequeEntries.empty())
                Gathered.SetCover(dequeEntries.back().TrackInfo);
            return true;
        }

        const uint32_t uiType = clSourceTable::TypeOf(Row);
        if (pMetadata != nullptr)
        {
            // The cover goes into a copy, and the copy into the entry. Without bPreopen spOpened
            // stays null and the stream is freed on return, having served only for address, type
            // and headers.
            clTrackInfo Info = Gathered.Info;
            Gathered.SetCover(Info);
            std::shared_ptr<clAudioTransport> spOpened;
            // A DSD reader opens before the lock, every other under it.
            if (bPreopen && Row == eRow::DSD)
                spOpened = MakeOpened(Row, std::move(upStream), bResetSDM);
            clSafeMutex Guard(&Mutex);
            Guard.Lock();
            if (bPreopen && Row != eRow::DSD)
                spOpened = MakeOpened(Row, std::move(upStream), bResetSDM);
            // If opening the reader throws, this line is not reached and no entry is added. No
            // probe ran, so the 1-bit flag rests on the row alone and the rate is 0.
            Append(clPlaylistEntry(uiType, strAddress.c_str(), strMimeType.c_str(), Gathered.dLength, Info,
                                   bTransient, bSecure, bFreewheel, spOpened),
                   Row == eRow::DSD, 0);
            return true;
        }

        std::unique_ptr<clAudioTransport> upReader = MakeProbe(Row);
        if (Row != eRow::Raw)
            upStream->Start(true);
        if (!upReader->OpenURI(upStream.release(), true))
            return false;
        // Decoders of HTTP FLAC and MP3 streams know no length; the ICY
        // headers tell more.
        const bool bGathered = bHTTP && (Row == eRow::FLAC || Row == eRow::MP3);
        // Gathered and upReader both live until the function ends, so Info stays valid through
        // Append. An HTTP MP3 stream gets length 0.0 and the header texts, while an HTTP WAV
        // stream gets both from its reader.
        const clTrackInfo &Info = bGathered ? Gathered.Info : *upReader->GetCurrentTrackInfo();
        const double dLength = bGathered ? 0.0 : upReader->GetLength();
        // Flag and rate come from the probe even when the track info comes from the headers.
        Append(clPlaylistEntry(uiType, strAddress.c_str(), strMimeType.c_str(), dLength, Info, bTransient, bSecure,
                               bFreewheel, nullptr),
               ProbedSDM(Row, *upReader), upReader->GetSampleRate());
        return true;
    }
    catch (const clException &X)
    {
        LogFailure("clPlaylist::AddURI(", cpURI, X);
        return false;
    }
}
