/*
 * Lets the WavPack library read from a clStreamReader. The library calls the functions in the
 * table with an opaque id, Of turns that back into the clWavpackStream, and the method of the same
 * purpose does the work. Bytes the library pushes back wait in dequePushed, which ReadStream
 * empties before it touches the stream and GetPos subtracts. Methods and callbacks both run under
 * Guarded, so that C++ exceptions become return values and do not unwind through the C library.
 */
#include "sources/clWavpackStream.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "system/clLogFile.h"

namespace
{

// Runs fnWork; a standard exception is logged at cLevel after cpPrefix, and
// any exception answers tFail.
template <class T, class Fn>
T Guarded(char cLevel, const char *cpPrefix, T tFail, Fn fnWork)
{
    try
    {
        return fnWork();
    }
    catch (const std::exception &e)
    {
        Log.Add(cLevel, (std::string(cpPrefix) + e.what()).c_str());
    }
    catch (...)
    {
    }
    return tFail;
}

// The cast is valid because clReadWV passes clWavpackStream pointers as the ids when it opens a
// context.
clWavpackStream *Of(void *vpId)
{
    return static_cast<clWavpackStream *>(vpId);
}

int32_t ReadWVReadCB(void *vpId, void *vpData, int32_t iCount)
{
    return Guarded<int32_t>('!', "ReadWVReadCB(): ", -1, [&] { return Of(vpId)->ReadStream(vpData, iCount); });
}

int64_t ReadWVGetPosCB(void *vpId)
{
    return Guarded<int64_t>('!', "ReadWVGetPosCB(): ", -1, [&] { return Of(vpId)->GetPos(); });
}

int ReadWVSetPosAbsCB(void *vpId, int64_t iPos)
{
    return Guarded<int>('!', "ReadWVSetPosAbsCB(): ", -1, [&] { return Of(vpId)->SetPosAbs(iPos); });
}

int ReadWVSetPosRelCB(void *vpId, int64_t iDelta, int iMode)
{
    return Guarded<int>('!', "ReadWVSetPosRelCB(): ", -1, [&] { return Of(vpId)->SetPosRel(iDelta, iMode); });
}

int ReadWVPushBackCB(void *vpId, int iByte)
{
    return Guarded<int>('!', "ReadWVPushBackCB(): ", -1, [&] { return Of(vpId)->PushBack(iByte); });
}

int64_t ReadWVGetLengthCB(void *vpId)
{
    return Guarded<int64_t>('!', "ReadWVGetLengthCB(): ", -1, [&] { return Of(vpId)->GetLength(); });
}

int ReadWVCanSeekCB(void *vpId)
{
    return Guarded<int>('!', "ReadWVCanSeekCB(): ", 0, [&] { return Of(vpId)->CanSeek(); });
}

}  // namespace

clWavpackStream::~clWavpackStream()
{
    Guarded<int>('#', "clWavpackStream::~clWavpackStream(): ", 0, [&] {
        // Stops the stream while it still exists; the member itself is destroyed after this body.
        if (spStream)
            spStream->Stop();
        return 0;
    });
}

int32_t clWavpackStream::ReadStream(void *vpBuffer, int32_t iCount)
{
    return Guarded<int32_t>('#', "clWavpackStream::ReadStream(): ", -1, [&] {
        auto *ucpOut = static_cast<unsigned char *>(vpBuffer);
        int32_t iPushed = 0;
        // Pushed bytes go first and lower iCount, so a request for 4 with one byte waiting takes
        // that one and asks the stream for 3.
        while (!dequePushed.empty() && iCount > 0)
        {
            ucpOut[iPushed++] = static_cast<unsigned char>(dequePushed.front());
            dequePushed.pop_front();
            iCount--;
        }
        // The max keeps a negative count from turning into a huge unsigned length.
        return iPushed + int32_t(spStream->Read(ucpOut + iPushed, uint64_t(std::max(iCount, 0))));
    });
}

int64_t clWavpackStream::GetPos()
{
    return Guarded<int64_t>('#', "clWavpackStream::GetPos(): ", -1,
                            [&] { return int64_t(spStream->Tell()) - int64_t(dequePushed.size()); });
}

int clWavpackStream::SetPosAbs(int64_t iPos)
{
    return Guarded<int>('#', "clWavpackStream::SetPosAbs(): ", -1, [&] {
        // Waiting bytes belong to the old position and would otherwise be delivered ahead of the
        // data at the new one.
        dequePushed.clear();
        if (iPos < 0)
            throw clXStreamReader("clWavpackStream::SetPosAbs(): negative position");
        spStream->Seek(uint64_t(iPos));
        return 0;
    });
}

int clWavpackStream::SetPosRel(int64_t iDelta, int iMode)
{
    return Guarded<int>('#', "clWavpackStream::SetPosRel(): ", -1, [&] {
        dequePushed.clear();
        int64_t iTarget = iDelta;
        if (iMode == SEEK_CUR)
            iTarget += int64_t(spStream->Tell());
        else if (iMode == SEEK_END)
            iTarget += int64_t(spStream->GetSize());
        // Checked while still signed, since the cast below would turn a negative target into a
        // very large offset.
        if (iTarget < 0)
            throw clXStreamReader("clWavpackStream::SetPosRel(): negative position");
        spStream->Seek(uint64_t(iTarget));
        return 0;
    });
}

int clWavpackStream::PushBack(int iByte)
{
    return Guarded<int>('#', "clWavpackStream::PushBack(): ", -1, [&] {
        // Added at the front, so the byte pushed last is read first.
        dequePushed.push_front(iByte);
        return 0;
    });
}

int64_t clWavpackStream::GetLength()
{
    // A failure answers 0 here; the -1 in the callback is for an exception that escapes this
    // method.
    return Guarded<int64_t>('#', "clWavpackStream::GetLength(): ", 0, [&] { return int64_t(spStream->GetSize()); });
}

int clWavpackStream::CanSeek()
{
    // The library looks for tags only in a stream that can seek, so an answer of 0 leaves the
    // track record without tag text.
    return Guarded<int>('#', "clWavpackStream::CanSeek(): ", 0, [&] { return spStream->IsSeekable() ? 1 : 0; });
}

WavpackStreamReader64 ReadWVStreamCallbacks()
{
    // Entries not set below stay null. With no close entry the library leaves the adapters alone,
    // and clReadWV::CloseFile deletes them.
    WavpackStreamReader64 Table{};
    Table.read_bytes = &ReadWVReadCB;
    Table.get_pos = &ReadWVGetPosCB;
    Table.set_pos_abs = &ReadWVSetPosAbsCB;
    Table.set_pos_rel = &ReadWVSetPosRelCB;
    Table.push_back_byte = &ReadWVPushBackCB;
    Table.get_length = &ReadWVGetLengthCB;
    Table.can_seek = &ReadWVCanSeekCB;
    return Table;
}
