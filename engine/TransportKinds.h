// The kinds of source transport the engine's commands name.
#pragma once

#include <cstdint>

// Plain codes that tell the source kinds apart; they jump from 7 to 240 and 255, so a table
// indexed by them would have gaps.
inline constexpr uint32_t KindNone = 0;
inline constexpr uint32_t KindCompactDisc = 1;
inline constexpr uint32_t KindFLAC = 2;
inline constexpr uint32_t KindDSD = 3;
inline constexpr uint32_t KindWAV = 4;
inline constexpr uint32_t KindCapture = 5;
inline constexpr uint32_t KindWavPack = 6;
inline constexpr uint32_t KindMP3 = 7;
inline constexpr uint32_t KindPlaylist = 240;
inline constexpr uint32_t KindNoise = 255;
