// clStreamWriterList: the converter's file sink. The engine queues one
// clSplice per output file; the playback thread sets the output format,
// calls Begin, hands every block to WritePCM or WriteSDM and calls EndSplice
// when the run ends. The stream is cut where each splice's frames run out
// (1-bit output at the last whole byte) and goes on in the next file without
// a sample lost or repeated. One writer of every kind is kept and re-used.
//
// Each file is written under its hidden temporary name (PartFile.h) and
// takes its own name only once it holds its whole track and has closed
// without a failure; a file that falls short, fails or is abandoned is
// removed, so an earlier file of that name stays as it was. An open-ended
// file counts as whole unless a write to it failed or it was abandoned.
//
// The queue has a lock of its own: AddSplice, GetSplices and ClearSplices may
// run on another thread while the playback thread writes. The lock is held
// only while the queue is touched, never across a writer call. Everything
// else runs on one thread. Refusals throw clXStreamWriter; a writer's
// failure passes through as the writer's own exception.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "core/clException.h"
#include "core/clMutex.h"
#include "track/clSplice.h"
#include "formats/clContentDSD.h"
#include "formats/clDSDIFF.h"
#include "formats/clDSF.h"
#include "formats/clWaveIO.h"
#include "formats/clWriteFLAC.h"
#include "formats/clWriteMP3.h"
#include "formats/clWriteWV.h"

class clStreamWriterList
{
public:
    // Writer type codes.
    enum
    {
        TYPE_NONE = 0,
        TYPE_FLAC = 1,
        TYPE_WAV = 2,
        TYPE_AIFF = 3,
        TYPE_DSDIFF = 4,
        TYPE_DSF = 5,
        TYPE_WAVPACK = 6,
        TYPE_MP3 = 7
    };

    clStreamWriterList() = default;
    clStreamWriterList(const clStreamWriterList &) = delete;
    clStreamWriterList &operator=(const clStreamWriterList &) = delete;
    // Closes the writer of the type, removing an open file; a failure is
    // only logged.
    virtual ~clStreamWriterList();

    // Checks, logs ("Writer set format: ...") and stores the output format:
    // iType a writer type code, uRate Hz (the 1-bit rate for 1-bit output),
    // uBits (1 for 1-bit output), uChannelsP, and the MP3 rate control.
    // Throws, keeping the previous format, for DSF with more than 6 channels
    // (before logging) and for an unknown type (after it).
    void SetFormat(int32_t iType, uint32_t uRate, uint32_t uBits, uint32_t uChannelsP, bool bVbr,
                   int32_t iQuality);
    // A type is set and a splice is queued.
    bool IsActive();

    // Appends a copy of Splice to the queue.
    void AddSplice(const clSplice &Splice);
    // A copy of the queue, the splice being written first.
    std::deque<clSplice> GetSplices();
    // Empties the queue; the file being written stays open.
    void ClearSplices();

    // Adds uiPreroll frames to the first and to the last queued splice (each
    // unless open-ended; a single splice gets both) and creates the first
    // file. Throws for an empty queue or an unknown type. When the file
    // cannot be created the run is ended as by EndSplice and the writer's
    // exception passes on.
    void Begin(uint64_t uiPreroll);
    // uiFrames interleaved full-scale 32-bit frames into the current file,
    // switching files where splices run out; nothing for 1-bit types, an
    // empty queue or before SetFormat. A failed switch ends the run and
    // passes the writer's exception on; later blocks are ignored.
    void WritePCM(const int32_t *ipSamples, uint64_t uiFrames);
    // As WritePCM for uiCount bytes per channel of byte-interleaved 1-bit
    // data (DSDIFF, DSF, WavPack). A splice ends at its last whole byte; the
    // next file starts with the byte that holds the samples left over.
    void WriteSDM(const uint8_t *ucpBytes, uint64_t uiCount);
    // A run of one rate ends and its chain plays out before it is rebuilt
    // for another rate: the current file takes uiRingOut frames more (its
    // track's ring-out) and what comes after them is dropped until
    // StartRun. Nothing for an open-ended file or before Begin.
    void EndRun(uint64_t uiRingOut);
    // The rebuilt chain's output begins: after an EndRun the next splice's
    // file starts here and takes uiPreroll frames more, and the last
    // splice's end allowance becomes uiPreroll. Nothing otherwise. A file
    // that cannot be created ends the run as in WritePCM.
    void StartRun(uint64_t uiPreroll);
    // Source track uSource ended uiFrames output frames before its splice
    // did: that splice, queued or being written, becomes as much shorter,
    // down to one frame or to what its file has taken. A file with nothing
    // more to take ends here as in WritePCM (a failed switch passes the
    // writer's exception on). Nothing for an open-ended splice or a track
    // without one.
    void ShortenSplice(uint32_t uSource, uint64_t uiFrames);
    // Source track uSource, of a length not known before, ended after
    // uiFrames output frames: its open-ended splice, unless the last, takes
    // that many (and the pre-roll when its file began a run), queued or
    // being written, as ShortenSplice ends it.
    void EndOpenSplice(uint32_t uSource, uint64_t uiFrames);
    // Logs the end of the current splice, empties the queue and closes the
    // writer of the type; the file takes its name when whole, else it is
    // removed. Throws the writer's exception when the file cannot be
    // finished, or clXFileIO when it cannot be renamed (it then stays under
    // its temporary name); the list is ended either way.
    void EndSplice();
    // As EndSplice for a run that failed: the open file is removed, whole or
    // not.
    void AbandonSplice();
    // The name of the splice the last file was created for (empty before the
    // first), kept after the run ends: the file a failure concerns.
    std::string GetLastFile() const { return LastFile; }

private:
    // Creates the current splice's file through the writer of the type.
    void CreateFile();
    // Closes the writer of the type.
    void CloseWriter();
    // Closes the DSD writer with a file open, if any; it is then none.
    void CloseDsd();
    // CreateFile; on failure ends the run and rethrows.
    void CreateOrEnd();
    // Ends the run after a failure, the open file removed; a failure of its
    // own is only logged.
    void EndAfterFailure();
    // EndSplice's steps; bMayKeep false removes the file in any case.
    void End(bool bMayKeep);
    // Closes the writer of the type, then renames the open file to its
    // splice's name when bKeep and the close succeeded, else removes it.
    // The close's or the rename's failure passes on.
    void FinishFile(bool bKeep);
    // The open file holds its whole track: its splice ran out (the ring-out
    // after an ended run aside), or it is open-ended; never after a failed
    // write.
    bool HoldsTrack() const;
    // Drops the front splice and starts the next one; false when the queue
    // ran out and the run has been ended.
    bool Switch();
    // The current file has taken its splice's frames: the next file starts,
    // or in an ended run the rest is dropped until StartRun; false when the
    // queue ran out.
    bool SpliceFull();
    // Hands uiCount units (frames, or bytes per channel) of tpData to Write
    // in parts that end where splices run out, uiPerUnit frames a unit.
    template <class T, class W>
    void Cut(const T *tpData, uint64_t uiCount, uint64_t uiPerUnit, W Write);
    // Copies the front splice into the current one; false when none.
    bool TakeFront();
    bool QueueEmpty();

    int32_t Type = TYPE_NONE;
    uint32_t SampleRate = 0;
    uint32_t Bits = 0;
    uint32_t Channels = 0;
    bool Mp3Vbr = false;
    int32_t Mp3Quality = 0;
    clMutex QueueMutex;  // guards Splices
    std::deque<clSplice> Splices;
    clSplice CurrentSplice;  // empty path: no splice is current
    uint64_t Remaining = 0;  // frames still to go into the current file; 0: open-ended
    uint64_t Written = 0;        // frames the current file has taken
    uint64_t LastAllowance = 0;  // the frames Begin or StartRun added to the last splice
    uint64_t StartAllowance = 0; // the pre-roll of the current file when it began a run
    bool RunEnded = false;       // EndRun called, StartRun not yet
    bool Dropping = false;       // the ended run's last file is complete
    bool NextOnStart = false;    // StartRun moves on to the next splice
    uint64_t RingOut = 0;        // the ring-out EndRun added to the current file
    bool WriteFailed = false;    // a write to the current file failed
    std::string OpenPart;        // the temporary name of the open file; empty: none
    std::string OpenFinal;       // the name it takes when whole
    std::string LastFile;
    clWriteFLAC WriterFLAC;
    clWriteMP3 WriterMP3;
    clWriteWV WriterWV;
    clWaveIO WriterWave;
    clDSDIFF WriterDSDIFF;
    clDSF WriterDSF;
    clContentDSD *DsdWriter = nullptr;  // the DSD member while its file is open
};
