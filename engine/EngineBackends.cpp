/*
 * Registers the extra audio back-ends with the output factory through one shared maker function.
 */
#include "engine/EngineBackends.h"

#include <memory>
#include <mutex>

#include "ondrel/clNetEngine.h"
#include "output/asio/clASIOEngine.h"
#include "output/clAudioEngineFactory.h"

namespace
{
template <class Engine>
std::unique_ptr<clAudioEngine> Make(const clXmlElement *pSettings)
{
    // Null settings select the engine's default constructor.
    return std::unique_ptr<clAudioEngine>(pSettings != nullptr ? new Engine(pSettings) : new Engine);
}
}

void RegisterEngineBackends()
{
    static std::once_flag Once;
    // Repeated or concurrent calls register once; a call that throws leaves the next one to try
    // again.
    std::call_once(Once, [] {
        clAudioEngineFactory::Register("asio", true, Make<clASIOEngine>);
        clAudioEngineFactory::Register("network", true, Make<clNetEngine>);
        clAudioEngineFactory::Register("network6", true, Make<clNetEngine>);
    });
}
