// clCommandLine: what the program's arguments ask of the main window.
#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/clString.h"

class clCommandLine
{
public:
    // Applies the options to each argument of ArgList (the program path
    // removed) in order; the last of repeated options wins. Options are
    // compared whole and case-sensitively; any other argument ending in
    // ".xml" (in any case) names the settings file; any other beginning
    // with '-' is passed over; the rest are appended to FileList.
    void Parse(const QStringList &ArgList);

    clString strBackendOverride;   // "wasapi", "asio", "alsa", "oss", "coreaudio", "network" or empty
    int32_t iMaximized = 0;        // 1 after "--maximized"
    bool bNoState = false;         // "--nostate": the saved window state is not restored
    int32_t iFormatOverride = 0;   // writer type code: 1 FLAC, 2 WAV, 3 AIFF, 4 DSDIFF, 5 DSF, 6 WavPack
    clString strConfigFile;        // the last ".xml" argument, as given
    std::vector<clString> FileList;
};
