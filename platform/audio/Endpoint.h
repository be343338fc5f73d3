// Audio endpoints: the devices a back-end can play to or capture from. A
// provider enumerates the endpoints of a direction and opens one by its
// identifier or the default one; an opened endpoint activates an audio
// client, which tests exclusive formats. The process uses the ALSA provider
// unless another one is set (the tests set a simulated one).
//
// A client streams in periods: it is initialised with one format and period,
// started, and then waited on for each period event; per event the renderer
// fills one period's device buffer and the capturer takes one.
//
// Every call returns 0 on success or a positive errno value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio
{

enum class Flow : uint32_t
{
    Render = 0,
    Capture = 1
};

struct Guid
{
    uint32_t uData1;
    uint16_t uData2;
    uint16_t uData3;
    uint8_t ucData4[8];

    friend bool operator==(const Guid &, const Guid &) = default;
};

// Integer and floating-point samples of an extensible format.
inline constexpr Guid SubTypePCM{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid SubTypeFloat{0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr uint16_t uFormatTagExtensible = 0xFFFE;

// The extensible wave-format record: interleaved frames of uChannels
// samples, each in a container of uBitsPerSample bits of which the top
// uValidBits carry the signal.
struct WaveFormat
{
    uint16_t uFormatTag;
    uint16_t uChannels;
    uint32_t uSamplesPerSec;
    uint32_t uAvgBytesPerSec;
    uint16_t uBlockAlign;
    uint16_t uBitsPerSample;
    uint16_t uExtraSize;
    uint16_t uValidBits;
    uint32_t uChannelMask;
    Guid SubFormat;
};
static_assert(sizeof(WaveFormat) == 40);

// An extensible integer PCM record with the speaker mask of the channel
// count (1, 2, 4, 6 and 8 channels have one, any other count 0).
WaveFormat MakePCMFormat(uint32_t uRate, uint32_t uContainerBits, uint32_t uValidBits, uint32_t uChannels);
// The same record for 32-bit IEEE float samples.
WaveFormat MakeFloatFormat(uint32_t uRate, uint32_t uChannels);

// Released with this flag, a render period plays as silence whatever it holds.
inline constexpr uint32_t uBufferFlagSilent = 2;

struct EndpointInfo
{
    std::string strId;
    std::string strName;
};

// A client of an opened endpoint.
class AudioClient
{
public:
    virtual ~AudioClient() = default;
    // 0 when the endpoint takes Format in exclusive mode as it is; else the
    // reason it does not (EINVAL for a format it cannot take).
    virtual int IsFormatSupported(const WaveFormat &Format) = 0;
    // The default and the minimum period, in 100 ns units.
    virtual int GetDevicePeriod(int64_t &iDefault, int64_t &iMinimum) = 0;
    // The format of shared mode: 32-bit float at the rate last tested or
    // initialised (the provider's choice before that).
    virtual int GetMixFormat(WaveFormat &Format) = 0;
    // Sets the client up once: exclusive with Format as it is, or shared
    // (converted by the sound system), with one event per iPeriod (100 ns).
    virtual int Initialize(bool bExclusive, int64_t iPeriod, const WaveFormat &Format) = 0;
    // Period events reach WaitEvent from now on.
    virtual int SetEventHandle() = 0;
    // The frames of one period: what each event moves.
    virtual int GetBufferSize(uint32_t &uFrames) = 0;
    // The frames the device's whole buffer holds: two periods or more.
    virtual int GetDeviceBufferSize(uint32_t &uFrames) = 0;
    // The underruns (overruns on capture) since Initialize, and the
    // recoveries from a suspend, each of which lost samples.
    virtual int GetUnderruns(uint64_t &uCount) = 0;
    // The render or capture service of the initialised client.
    virtual int GetService(Flow eFlow) = 0;
    // Render streams play from the first sample released before or after
    // Start once two periods are queued.
    virtual int Start() = 0;
    virtual int Stop() = 0;
    // Drops what is queued after Stop, ready for a later Start.
    virtual int Reset() = 0;
    // Up to uMilliseconds for the next period event: 0 when it came,
    // ETIMEDOUT when it did not.
    virtual int WaitEvent(uint32_t uMilliseconds) = 0;
    // Render: the device buffer for uFrames frames (at most one period),
    // then its release with the frames written and the flags.
    virtual int GetBuffer(uint32_t uFrames, unsigned char *&ucpData) = 0;
    virtual int ReleaseBuffer(uint32_t uFrames, uint32_t uFlags) = 0;
    // Capture: the next captured frames and their flags; EAGAIN, with 0
    // frames, when none wait. Each buffer taken is released with its count.
    virtual int GetCaptureBuffer(unsigned char *&ucpData, uint32_t &uFrames, uint32_t &uFlags) = 0;
    virtual int ReleaseCaptureBuffer(uint32_t uFrames) = 0;
};

// An opened endpoint; it must outlive its clients.
class Endpoint
{
public:
    virtual ~Endpoint() = default;
    virtual int Activate(std::unique_ptr<AudioClient> &upClient) = 0;
};

class EndpointProvider
{
public:
    virtual ~EndpointProvider() = default;
    // Replaces vecEndpoints by the endpoints of eFlow, in enumeration order.
    virtual int Enumerate(Flow eFlow, std::vector<EndpointInfo> &vecEndpoints) = 0;
    virtual int Open(Flow eFlow, const std::string &strId, std::unique_ptr<Endpoint> &upEndpoint) = 0;
    virtual int OpenDefault(Flow eFlow, std::unique_ptr<Endpoint> &upEndpoint) = 0;
};

// The provider in use: the one set last, else the ALSA provider.
EndpointProvider &CurrentEndpointProvider();
// pProvider (not owned, null: back to ALSA) serves every later call of
// CurrentEndpointProvider.
void SetEndpointProvider(EndpointProvider *pProvider);

// Whether an identifier that no enumeration listed may be handed to the
// sound system: a plain configured name without ":", or "hw:" or "plughw:"
// with arguments of letters, digits, "_", "=" and ",". Other names can make
// the sound system run commands or write files.
bool IsSafeEndpointId(const std::string &strId);

}  // namespace platform::audio
