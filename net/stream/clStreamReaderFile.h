// clStreamReaderFile: a local file as a byte stream, mapped into memory whole
// (the default; reads are copies out of the view) or read directly from the
// file. A "file://" or "file:" prefix (exact case) is removed from the URI;
// "file:///home/a.wav" opens "/home/a.wav". An empty file is read directly.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/stream/clStreamReader.h"
#include "system/clFileIO.h"

class clStreamReaderFile : public clStreamReader
{
public:
    // Opens the file for reading and, unless bDirect, maps it; a failure
    // throws "clStreamReaderFile::clStreamReaderFile(): " and the cause.
    clStreamReaderFile(const char *cpURI, bool bDirect);
    ~clStreamReaderFile() override;

    // Drops the view and closes the file; later reads throw the file's
    // "clFileIO::Read(): invalid handle".
    void Stop() override;
    // Returns uCount bytes, fewer only at the end of the file.
    uint64_t Read(void *vpBuffer, uint64_t uCount) override;
    // In both modes a position past the size taken at open throws
    // "clStreamReaderFile::Seek(): uSeekOffset > uSize" ("Skip(): > EOF") and
    // keeps the position; the size itself is allowed.
    void Seek(uint64_t uSeekOffset) override;
    void Skip(uint64_t uCount) override;
    uint64_t Tell() override;
    // The size taken when the file was opened.
    uint64_t GetSize() override;
    // Tell() >= GetSize().
    bool IsEOF() override;
    bool IsRemote() override { return false; }
    bool IsSeekable() override { return true; }

    // The file path of a URI: without its "file://" or "file:" prefix.
    static const char *GetPath(const char *cpURI);

private:
    const unsigned char *cpMap = nullptr;  // the view; null when read directly
    uint64_t uSize = 0;
    std::atomic<uint64_t> uPos{0};
    clFileIO File;
};
