// clWavpackStream: the identifier the WavPack library hands to its stream
// callbacks. It wraps one clStreamReader, owned, and keeps the bytes the
// library pushes back, which are read again before the stream's own.
// ReadWVStreamCallbacks gives the library's callback table; each callback
// logs a failure and answers the library's failure value instead of letting
// an exception into the library.
#pragma once

#include <wavpack/wavpack.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "net/stream/clStreamReader.h"

class clWavpackStream
{
public:
    explicit clWavpackStream(std::unique_ptr<clStreamReader> spReader) : spStream(std::move(spReader)) {}
    clWavpackStream(const clWavpackStream &) = delete;
    clWavpackStream &operator=(const clWavpackStream &) = delete;
    // Stops and deletes the stream.
    virtual ~clWavpackStream();

    // Pushed-back bytes first (the last pushed comes first), then the stream;
    // -1 when the stream fails.
    int32_t ReadStream(void *vpBuffer, int32_t iCount);
    // The stream's position less the pushed-back bytes; -1 on failure.
    int64_t GetPos();
    // Drop the pushed-back bytes and seek: SetPosRel from the current
    // position for mode 1, from the end for mode 2, else from the start.
    // 0, or -1 on failure.
    int SetPosAbs(int64_t iPos);
    int SetPosRel(int64_t iDelta, int iMode);
    // Puts iByte in front of the bytes to read next; 0.
    int PushBack(int iByte);
    // The stream's size, 0 on failure.
    int64_t GetLength();
    // 1 for a seekable stream, else 0.
    int CanSeek();

    clStreamReader *GetStream() const { return spStream.get(); }

private:
    std::deque<int32_t> dequePushed;
    std::unique_ptr<clStreamReader> spStream;
};

// The library's callback table over clWavpackStream identifiers.
WavpackStreamReader64 ReadWVStreamCallbacks();
