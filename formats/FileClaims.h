// Sizes, rates and channel counts a file claims, never taken on trust:
// reads and skips bounded by what a local stream holds, and the bounds of
// the format a file may declare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/stream/clStreamReader.h"

// Far above any real file: 128 channels (the engine's maximum) and 100 MHz
// (DSD2048 runs at 90.3 MHz).
constexpr uint32_t kMaxFileChannels = 128;
constexpr uint32_t kMaxFileRate = 100000000;

// Why a declared rate and channel count cannot be played ("sample rate 0",
// "too many channels: 65535", ...); empty when they can.
std::string FormatClaimError(uint32_t uRate, uint32_t uChannels);

// The bytes a local stream of known size holds from its position on;
// UINT64_MAX when it cannot tell (a remote stream, an unknown size).
uint64_t HeldBytes(clStreamReader &Stream);

// Skips uCount bytes, or to the end of a local stream that holds fewer;
// returns the bytes skipped. Errors of the stream pass through.
uint64_t SkipHeld(clStreamReader &Stream, uint64_t uCount);

// Up to uCount bytes from the stream's position, fewer when it ends; memory
// grows only with the bytes that arrive.
std::vector<uint8_t> ReadHeld(clStreamReader &Stream, uint64_t uCount);
