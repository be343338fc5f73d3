// The engine pool's worker start.
#include "engine/clTarvanelEngine.h"

#include <algorithm>

#include "output/clAudioEngine.h"
#include "platform/Thread.h"

void clTarvanelEngine::ThreadPoolInitThread(int32_t lIndex)
{
    SetDenormalsToZero();
    const uint32_t uChannels = AEngine != nullptr ? AEngine->GetChannels() : 0;
    if (lIndex < 0 || static_cast<uint32_t>(lIndex) >= std::max(uChannels, 8u))
        return;
    if (const int iError = platform::ThreadJoinProAudio())
    {
        const std::string strText =
            "clTarvanelEngine::ThreadPoolInitThread(" + std::to_string(lIndex) + "): AvSetMmThreadCharacteristics()";
        Log.AddErrno('#', strText.c_str(), iError);
    }
    if (lIndex >= ENGINE_CHANNELS || ChannelMask[lIndex].Mask.none())
        return;
    try
    {
        clProcessorSet::SetAffinity(ChannelMask[lIndex]);
    }
    catch (const clException &X)
    {
        Log.Add('#', (std::string("clTarvanelEngine::ThreadPoolInitThread(): ") + X.what()).c_str());
    }
}
