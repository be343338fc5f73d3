/*
 * Presents a live audio input as a transport with a single track. Open() reads the address and
 * prepares the engine, and the first Read() starts it and then pulls blocks of 1/75 s. When the
 * engine reports a new rate, Read() returns 0 and the rate waits in uPendingRate until Stop(),
 * reached directly or through Next() or SetTrack(), applies it. Mutex covers the calls that change
 * this state, while the format queries ask the engine without taking it.
 */
#include "sources/clReadAudio.h"

#include "core/clMutex.h"
#include "system/clLogFile.h"
#include "output/clAudioEngineFactory.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Runs fnBody; what it throws leaves as clXReadAudio with cpPrefix before the
// text, or as cpUnknown for anything that is no standard exception.
template <class Fn>
auto Wrapped(const char *cpPrefix, const char *cpUnknown, Fn fnBody) -> decltype(fnBody())
{
    try
    {
        return fnBody();
    }
    catch (const std::exception &e)
    {
        // Nested calls collect prefixes from the inside out: a failure in Stop() called by Next()
        // carries both names.
        clRethrow<clXReadAudio>(cpPrefix, e);
    }
    catch (...)
    {
        throw clXReadAudio(cpUnknown);
    }
}

// Turns the factory's null into an exception, so the constructor can't finish without an engine.
std::unique_ptr<clAudioEngine> MakeEngine(const clString &strType)
{
    std::unique_ptr<clAudioEngine> upNew = clAudioEngineFactory::Create(strType, true);
    if (!upNew)
        throw clXReadAudio("unsupported engine type");
    return upNew;
}

// The shell's result as system() gives it: the exit status, 128 + n after
// signal n, -1 when no shell started.
int ShellResult(int iStatus)
{
    if (iStatus == -1)
        return -1;
    if (WIFEXITED(iStatus))
        return WEXITSTATUS(iStatus);
    // A script ended by signal 9 gives 137, the number a shell would show for it.
    if (WIFSIGNALED(iStatus))
        return 128 + WTERMSIG(iStatus);
    return -1;
}

}  // namespace

clReadAudio::clReadAudio() : clReadAudio("wasapi") {}

clReadAudio::clReadAudio(const char *cpEngineType)
{
    Wrapped("clReadAudio::clReadAudio(): ", "clReadAudio::clReadAudio(): unknown excepion", [&] {
        upEngine = MakeEngine(cpEngineType);
        strEngineType = cpEngineType;
        Fields.strSampleRate = "44100";
        Fields.strChannels = "2";
        Fields.strFormat = "auto";
        Fields.strBuffer = "0";
    });
}

clReadAudio::~clReadAudio()
{
    if (!upEngine)
        return;
    // Declared outside the try block, so the lock is still held when the engine is destroyed at
    // the end.
    clSafeMutex Guard(&Mutex);
    // An exception leaving a destructor would end the program, so failures are logged and the
    // engine is released regardless.
    try
    {
        Guard.Lock();
        upEngine->Stop();
        upEngine->Uninitialize();
        bStarted.exchange(false);
        uPendingRate = 0;
        uiPosition = 0;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clReadAudio::~clReadAudio(): ") + e.what()).c_str());
    }
    catch (...)
    {
        Log.Add('#', "clReadAudio::~clReadAudio(): unknown exception");
    }
    upEngine.reset();
}

// Reads "audio:device/rate/channels/format/buffer" into Fields and returns false, with Fields
// untouched, when the prefix is absent. Trailing fields left out keep their values:
// "audio:default/96000" changes just the rate.
bool clReadAudio::ParseAddress(const char *cpAddress, clCaptureFields &Fields)
{
    static const char cpPrefix[] = "audio:";
    if (cpAddress == nullptr || std::strncmp(cpAddress, cpPrefix, sizeof(cpPrefix) - 1) != 0)
        return false;
    // The order of these pointers is the order of the fields in the address.
    clString *const pTargets[] = {&Fields.strDevice, &Fields.strSampleRate, &Fields.strChannels, &Fields.strFormat,
                                  &Fields.strBuffer};
    size_t sizeField = 0;
    const char *cpScan = cpAddress + sizeof(cpPrefix) - 1;
    while (*cpScan != '\0' && sizeField < std::size(pTargets))
    {
        // Runs of slashes count as one separator, so an empty field can't be used to skip a
        // position: "audio:x//48000" sets the rate to 48000.
        if (*cpScan == '/')
        {
            ++cpScan;
            continue;
        }
        const size_t sizeLen = std::strcspn(cpScan, "/");
        const std::string strField(cpScan, sizeLen);
        cpScan += sizeLen;
        // "default" is special in the device position only, where it keeps the device already set.
        // Elsewhere it is stored like other text.
        if (sizeField != 0 || strField != "default")
            *pTargets[sizeField] = clString(strField);
        ++sizeField;
    }
    return true;
}

// Waits for the shell to finish, and both callers hold Mutex meanwhile, so a slow script delays
// other calls on this object. The result is logged and has no effect on the caller.
void clReadAudio::RunScript(const clString &strScript, const char *cpWhat)
{
    const int iResult = ShellResult(std::system(strScript.c_str()));
    Log.Add(' ', (std::string(cpWhat) + strScript.c_str() + " (" + std::to_string(iResult) + ")").c_str());
}

// Closes the old session, takes over the address and brings the engine up with its format set, but
// doesn't start it. Failures are logged and returned as false, not thrown.
bool clReadAudio::Open(const char *cpAddress, bool bNewDirect)
{
    clSafeMutex Guard(&Mutex);
    try
    {
        Guard.Lock();
        bDirect = bNewDirect;
        // Runs before parsing, so the old capture is stopped even if the new settings turn out to
        // be unusable. CloseNL() is used because Mutex is already held.
        CloseNL();
        const char *cpText = cpAddress != nullptr ? cpAddress : "";
        if (ParseAddress(cpText, Fields))
            strAddress = cpText + std::strlen("audio:");
        else
            strAddress = cpText;
        // An empty address keeps the display name given by SetDefaults().
        if (*cpText != '\0')
            strDisplayName = cpText;
        Log.Add(' ', (std::string("Audio transport:") + " rate=" + Fields.strSampleRate.c_str() +
                      " channels=" + Fields.strChannels.c_str() + " format=" + Fields.strFormat.c_str() +
                      " buffer=" + Fields.strBuffer.c_str())
                         .c_str());
        if (!strPreScript.IsEmpty())
            RunScript(strPreScript, "\trun pre input switch script: ");
        const uint32_t uChannels = Fields.strChannels.ToUInt();
        const uint32_t uBuffer = Fields.strBuffer.ToUInt();
        // The channel count is raised to at least 2, so the "0" left by SetDefaults() and a "1"
        // both open as stereo.
        upEngine->Initialize(Fields.strDevice, std::max<uint32_t>(uChannels, 2), uBuffer, 1, pElement);
        if (!upEngine->InitializeWait(10000))
            throw clXReadAudio("initialization timeout");
        ApplyFormat();
        return true;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clReadAudio::Open(): ") + e.what()).c_str());
    }
    catch (...)
    {
        Log.Add('#', "clReadAudio::Open(): unknown excepion");
    }
    return false;
}

// Hands the engine its mode, rate and buffer time and sets the position back to 0. Open() and
// Stop() call it with Mutex held.
void clReadAudio::ApplyFormat()
{
    // A rate reported by the engine takes precedence over the configured one, which is used when
    // nothing is pending.
    if (uPendingRate == 0)
        uPendingRate = Fields.strSampleRate.ToUInt();
    const uint32_t uRate = uPendingRate;
    Log.Add(' ', (std::string("Audio transport:") + " rate=" + std::to_string(uRate) + " channels=" +
                  Fields.strChannels.c_str() + " format=" + Fields.strFormat.c_str() + " buffer=" +
                  Fields.strBuffer.c_str() + (bShortBuffer ? " (short)" : " (normal)"))
                     .c_str());
    // With "auto" the rate decides: 2822400 selects SDM and 384000 PCM. Otherwise "sdm" selects
    // SDM and other text PCM.
    if (Fields.strFormat.Equals("auto"))
        upEngine->SetSDM(uRate >= 2000000);
    else
        upEngine->SetSDM(Fields.strFormat.Equals("sdm"));
    upEngine->SetSampleRate(uRate);
    // Cleared after the engine has accepted the rate, so if one of the calls above throws, the
    // change stays pending.
    uPendingRate = 0;
    upEngine->SetBufferTime(bShortBuffer ? 0.5 : 1.0);
    uiPosition = 0;
}

// Takes no lock itself; Open() and Close() call it with Mutex held. It drops a pending rate, so
// the next ApplyFormat() starts from the configured one.
void clReadAudio::CloseNL()
{
    Wrapped("clReadAudio::CloseNL(): ", "clReadAudio::CloseNL(): unknown excepion", [&] {
        upEngine->Stop();
        upEngine->Uninitialize();
        bStarted.exchange(false);
        uPendingRate = 0;
        uiPosition = 0;
    });
}

void clReadAudio::Close()
{
    Wrapped("clReadAudio::Close(): ", "clReadAudio::Close(): unknown excepion", [&] {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        CloseNL();
    });
}

// Clearing bStarted makes the next Read() start the engine again, by then with the format that
// ApplyFormat() has set. This is the step that puts a pending rate into effect.
void clReadAudio::Stop()
{
    Wrapped("clReadAudio::Stop(): ", "clReadAudio::Stop(): unknown excepion", [&] {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        upEngine->Stop();
        bStarted.exchange(false);
        ApplyFormat();
    });
}

// There is no further track to move to, so this restarts the same input and reports success; a
// failure leaves as an exception.
bool clReadAudio::Next()
{
    return Wrapped("clReadAudio::Next(): ", "clReadAudio::Next(): unknown excepion", [&] {
        Stop();
        return true;
    });
}

bool clReadAudio::SetTrack(uint32_t uTrack)
{
    if (uTrack != 1)
        return false;
    // Without a pending rate the capture is left running, so selecting track 1 again causes no
    // gap.
    if (uPendingRate != 0)
        Stop();
    return true;
}

// Fills vpBuffer with uBlocks blocks and returns the number of samples, not bytes. 0 means that no
// audio was delivered: either a rate change was taken or the pull failed.
uint64_t clReadAudio::Read(void *vpBuffer, uint64_t uBlocks)
{
    return Wrapped("clReadAudio::Read(): ", "clReadAudio::Read(): unknown excepion", [&]() -> uint64_t {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        if (!bStarted)
        {
            try
            {
                // A clXAudioEngine failure gets one more try after Reinitialize(). If that fails
                // too, the exception leaves with bStarted still false, so the next Read() tries
                // again from here.
                upEngine->Start();
            }
            catch (const clXAudioEngine &e)
            {
                Log.Add('#', (std::string("clReadAudio::Read(): ") + e.what()).c_str());
                Log.Add('?', "clReadAudio::Read(): starting failed, attempt to reinitialize...");
                upEngine->Reinitialize();
                upEngine->Start();
            }
            bStarted.exchange(true);
            // Runs once per engine start, after it succeeded, and so again after a Stop().
            if (!strPostScript.IsEmpty())
                RunScript(strPostScript, "\trun post input switch script: ");
        }
        // Checked before pulling, so blocks aren't read with sizes worked out for the old rate.
        // The buffer is left untouched in this case.
        if (TakeRateChange())
            return 0;
        // At 48000 Hz stereo PCM one block is 640 frames and 1280 samples.
        const uint64_t uSamples = uBlocks * GetBlockSamples();
        const uint64_t uFrames = uBlocks * GetBlockFrames();
        const bool bSDMBlocks = upEngine->IsSDM();
        if (bSDMBlocks ? upEngine->PullSDM(static_cast<unsigned char *>(vpBuffer), uFrames)
                       : upEngine->PullPCM(static_cast<int32_t *>(vpBuffer), uFrames))
        {
            // An SDM frame here is one byte per channel holding 8 one-bit samples. Counting those
            // bits lets GetPosition() divide by the engine's rate in both modes.
            uiPosition += bSDMBlocks ? uFrames * 8 : uFrames;
            return uSamples;
        }
        // Leaves silence in the buffer although 0 is returned. For SDM that is a byte with as many
        // ones as zeros, since zero bytes would not be silent in one-bit audio.
        if (bSDMBlocks)
            std::memset(vpBuffer, 0xAA, uSamples);
        else
            std::memset(vpBuffer, 0, uSamples * sizeof(int32_t));
        // A pull ends early when the back-end reports a rate change.
        TakeRateChange();
        return 0;
    });
}

bool clReadAudio::TakeRateChange()
{
    // A rate change waits in uPendingRate for the next Stop; a later read
    // without a new word keeps it.
    const uint32_t uWord = upEngine->TakeStatusWord();
    // 0 means nothing new was reported. Other values are taken as the new rate in Hz, and a later
    // one replaces an earlier one still waiting.
    if (uWord == 0)
        return false;
    uPendingRate = uWord;
    Log.Add(' ', ("Audio transport rate change to " + std::to_string(uWord) + " pending").c_str());
    return true;
}

uint64_t clReadAudio::GetBlockFrames()
{
    return Wrapped("clReadAudio::GetBlockFrames(): ", "clReadAudio::GetBlockFrames(): unknown exception",
                   [&]() -> uint64_t {
                       const uint64_t uRate = upEngine->GetSampleRate();
                       // 44100 Hz PCM gives 588 frames. 2822400 Hz SDM gives 4704, each frame
                       // being one byte per channel.
                       return upEngine->IsSDM() ? uRate / 8 / 75 : uRate / 75;
                   });
}

uint64_t clReadAudio::GetBlockSamples()
{
    return Wrapped("clReadAudio::GetBlockSamples(): ", "clReadAudio::GetBlockSamples(): unknown exception",
                   [&]() -> uint64_t { return GetBlockFrames() * upEngine->GetChannels(); });
}

// For stereo this is 588 * 2 * 4 = 4704 bytes at 44100 Hz PCM, and 4704 * 2 * 1 = 9408 at 2822400
// Hz SDM.
uint64_t clReadAudio::GetBlockSize()
{
    return Wrapped("clReadAudio::GetBlockSize(): ", "clReadAudio::GetBlockSize(): unknown excepion",
                   [&]() -> uint64_t { return GetBlockSamples() * GetSampleSize(); });
}

uint64_t clReadAudio::GetSampleSize()
{
    return Wrapped("clReadAudio::GetSampleSize(): ", "clReadAudio::GetSampleSize(): unknown excepion",
                   [&]() -> uint64_t { return upEngine->IsSDM() ? 1 : 4; });
}

// Gives the real sample width, whereas GetSampleSize() counts the storage unit: an SDM byte holds
// 8 samples. Engine exceptions pass through here without a prefix.
uint32_t clReadAudio::GetSampleBits()
{
    return upEngine->IsSDM() ? 1 : 32;
}

bool clReadAudio::IsSDM()
{
    return Wrapped("clReadAudio::IsSDM(): ", "clReadAudio::IsSDM(): unknown excepion",
                   [&] { return upEngine->IsSDM(); });
}

uint32_t clReadAudio::GetSampleRate()
{
    return Wrapped("clReadAudio::GetSampleRate(): ", "clReadAudio::GetSampleRate(): unknown excepion",
                   [&] { return upEngine->GetSampleRate(); });
}

uint32_t clReadAudio::GetNativeRate()
{
    return upEngine->GetSampleRate();
}

uint32_t clReadAudio::GetChannels()
{
    return Wrapped("clReadAudio::GetChannels(): ", "clReadAudio::GetChannels(): unknown excepion",
                   [&] { return upEngine->GetChannels(); });
}

// Takes the first text that isn't empty: display name, address, then device. The pointer leads
// into a member string, so it lasts until Open() or SetDefaults() changes that string.
const char *clReadAudio::GetTrackName(uint32_t)
{
    for (const clString *pName : {&strDisplayName, &strAddress, &Fields.strDevice})
        if (!pName->IsEmpty())
            return pName->c_str();
    return "";
}

double clReadAudio::GetPosition()
{
    const uint32_t uRate = upEngine->GetSampleRate();
    // A rate of 0 gives 0.0 instead of a division by zero. 96000 counted at 48000 Hz is 2.0 s.
    return uRate == 0 ? 0.0 : double(uiPosition) / uRate;
}

bool clReadAudio::IsEmpty()
{
    return false;
}

// Resets the settings and then reads them from the element's attributes; null changes nothing. The
// engine gets the new values at the next Open().
void clReadAudio::SetDefaults(const clXmlElement *pNewElement)
{
    if (pNewElement == nullptr)
        return;
    Wrapped("clReadAudio::SetDefaults(): ", "clReadAudio::SetDefaults(): unknown exception", [&] {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        strDisplayName.Clear();
        Fields.strDevice.Clear();
        // Rate and channels go to "0" here, not to the constructor's "44100" and "2", so the
        // element or the address is expected to name the rate.
        Fields.strSampleRate = "0";
        Fields.strChannels = "0";
        Fields.strFormat = "auto";
        Fields.strBuffer = "0";
        strPreScript.Clear();
        strPostScript.Clear();
        bShortBuffer = false;
        // Cleared first, so that an exception further down doesn't leave the previous element in
        // use.
        pElement = nullptr;
        uPendingRate = 0;
        const clString *pValue = nullptr;
        // The engine is replaced only when the type really differs; the same type keeps the
        // existing object.
        if (pNewElement->GetAttribute(&pValue, "type") && pValue->Differs(strEngineType))
        {
            std::unique_ptr<clAudioEngine> upNew = clAudioEngineFactory::Create(*pValue, true);
            // Tested before upEngine is touched, so an unsupported type leaves the old engine and
            // its type name in place.
            if (!upNew)
                throw clXReadAudio(std::string("unsupported engine type: ") + strEngineType.c_str() + " -> " +
                                   pValue->c_str());
            upEngine = std::move(upNew);
            strEngineType = *pValue;
        }
        const std::pair<const char *, clString *> Keys[] = {
            {"name", &strDisplayName},         {"samplerate", &Fields.strSampleRate},
            {"channels", &Fields.strChannels}, {"format", &Fields.strFormat},
            {"period_time", &Fields.strBuffer}, {"buffer_time", &Fields.strBuffer},
            {"script", &strPreScript},         {"pre_script", &strPreScript},
            {"post_script", &strPostScript}};
        // Keys are applied in table order and the later one wins: with both present, buffer_time
        // overrides period_time and pre_script overrides script.
        for (const auto &Key : Keys)
            if (pNewElement->GetAttribute(&pValue, Key.first))
                *Key.second = *pValue;
        if (pNewElement->GetAttribute(&pValue, "short_buffer"))
            bShortBuffer = pValue->ToInt() != 0;
        // Keeps the pointer, not a copy. The element must stay alive as long as Open() may pass it
        // to the engine.
        pElement = pNewElement;
        uPendingRate = 0;
    });
}
