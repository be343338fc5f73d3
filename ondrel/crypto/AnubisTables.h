// The constant tables of Anubis as first submitted.
#pragma once

#include <array>
#include <cstdint>

// The S-box: an involution without fixed points.
extern const std::array<uint8_t, 256> AnubisSBox;

// Round constant r (0 to 11) of the key evolution: S-box entries 4r to 4r+3.
uint32_t AnubisRoundConstant(int iRound);
