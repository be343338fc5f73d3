// clStreamReader: the abstract byte stream every audio reader, playlist
// loader and impulse-response loader takes its bytes from. A short Read
// (0 included) is the normal end of data. One object is used by one thread
// at a time. Errors throw clXStreamReader ("Class::Method(): detail").
#pragma once

#include <cstdint>

#include "core/clException.h"
#include "core/clString.h"

class clStreamReader
{
public:
    // URI: the text the stream was made from.
    explicit clStreamReader(const char *cpURI) : URI(cpURI) {}
    clStreamReader(const clStreamReader &) = delete;
    clStreamReader &operator=(const clStreamReader &) = delete;
    virtual ~clStreamReader() = default;

    // Prepares the transfer; bDirect asks for delivery on the caller's
    // thread. Does nothing here.
    virtual void Start(bool bDirect);
    // Ends the transfer and releases the source.
    virtual void Stop() = 0;
    // Copies up to uCount bytes to vpBuffer; returns the count delivered.
    virtual uint64_t Read(void *vpBuffer, uint64_t uCount) = 0;
    // Moves to the absolute position uSeekOffset. Here: throws
    // "clStreamReader::Seek(): stream not seekable".
    virtual void Seek(uint64_t uSeekOffset);
    // Moves uCount bytes forward. Here: throws "clStreamReader::Skip(): not
    // supported".
    virtual void Skip(uint64_t uCount);
    // The current position. Here: throws "clStreamReader::Tell(): invalid call".
    virtual uint64_t Tell();
    // The size in bytes, 0 when it is not known (here).
    virtual uint64_t GetSize();
    // Whether the position has reached the end. Here: throws
    // "clStreamReader::IsEOF(): invalid call".
    virtual bool IsEOF();
    // Whether the bytes come over the network.
    virtual bool IsRemote() = 0;
    virtual bool IsSeekable() = 0;
    // The media type of the content; "application/octet-stream" here.
    virtual const char *GetContentType();

    clString URI;
};
