// The engine state and the status record the playback thread publishes and
// the window copies whole.
#pragma once

#include <cstddef>
#include <cstdint>

// Held atomically by the engine; changed only by exchange.
enum EngineState : int32_t
{
    ENGINE_STOPPED = 0,         // no playback thread exists
    ENGINE_PAUSED = 1,          // the thread plays silence
    ENGINE_PLAYING = 2,         // the thread reads the transport
    ENGINE_STOP_REQUESTED = 3,  // the thread ends; Stop joins it
    ENGINE_IDLE = 4,            // the thread plays an idle tail
    ENGINE_FAILED = 5           // the thread caught an exception
};

inline constexpr int32_t ENGINE_CHANNELS = 128;

// A plain record, copied by value.
struct clEngineStatus
{
    int32_t state;         // the EngineState it was built for
    int32_t track;         // current track, from 1
    int32_t lastTrack;
    int32_t trackChanges;
    uint8_t transient;     // the track is a transient queue entry
    int32_t latencyUs;     // chain latency plus the output buffer time
    double displayTime;    // seconds chosen by the display mode
    double position;       // seconds into the track
    double length;         // track length in seconds
    int32_t heardMinutes;  // position less the latency, floored at 0
    int32_t heardSeconds;
    int32_t positionMinutes;
    int32_t positionSeconds;
    int32_t remainingMinutes;
    int32_t remainingSeconds;
    int32_t lengthMinutes;
    int32_t lengthSeconds;
    int32_t clips;
    int32_t overloads;
    double meters[ENGINE_CHANNELS][3];  // dB: peak hold, block peak, block RMS
};

static_assert(sizeof(clEngineStatus) == 3160);
static_assert(offsetof(clEngineStatus, meters) == 88);
