// clSourceTable: which reader plays a source, chosen by the ending of its
// path or address (ASCII case ignored) or by its exact content type ("audio/L"
// is a prefix in any case). Rows are tested top to bottom and the first
// match decides; within a row any one test is enough.
#pragma once

#include <cstdint>

#include "core/clString.h"

class clSourceTable
{
public:
    // The rows in testing order.
    enum class eRow
    {
        None,
        Raw,
        DSD,
        FLAC,
        WAV,
        WavPack,
        MP3,
        M3U,
        PLS
    };

    // A local file by its ending, rows DSD to PLS (".w64" is a WAV file).
    static eRow ForFile(const clString &strPath);
    // A stream by its address's ending or its content type, rows raw to PLS
    // (".w64" only by content type).
    static eRow ForAddress(const clString &strAddress, const clString &strMimeType);
    // A playlist text by its name's ending: M3U, PLS or None.
    static eRow ForPlaylist(const clString &strName);

    // The entry type of a reader row (clAudioTransport::TRANSPORT_*); 0 for
    // None, M3U and PLS.
    static uint32_t TypeOf(eRow Row);
};
