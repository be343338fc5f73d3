// CreateStreamReader: the byte stream of a source's path or URL, of the kind
// its scheme asks for. Every reader, the playlist and the impulse-response
// loaders take their streams from here.
#pragma once

#include <memory>

#include "net/stream/clStreamReader.h"

// "http:" and "https:" (exact case) give an HTTP stream with bDirect (no
// receive thread) and bFreewheel; a "file:" URI or any other text gives the
// local file reader with bDirect (read the open file instead of mapping it).
// Only the scheme is tested here; the readers check the rest. Never null: a
// failed construction passes its exception out unchanged. While this build
// has no HTTP stream reader, URLs throw clXStreamReader
// "CreateStreamReader(): HTTP streams not available in this build".
std::unique_ptr<clStreamReader> CreateStreamReader(const char *cpURI, bool bDirect, bool bFreewheel);
