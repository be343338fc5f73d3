// Feeds arbitrary endpoint identifiers, as settings and "audio:" addresses
// carry them, to the WASAPI back-end's endpoint choice. An identifier that
// was neither listed nor passes the identifier check must never reach the
// provider: that would hand it to the sound system.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/clException.h"
#include "platform/audio/SimulatedEndpoints.h"
#include "output/endpoint/clWinEngine.h"

namespace
{

class clCheckedEndpoints : public platform::audio::SimulatedEndpoints
{
public:
    int Open(platform::audio::Flow eFlow, const std::string &strId,
             std::unique_ptr<platform::audio::Endpoint> &upEndpoint) override
    {
        if (strId != "{listed}" && strId != "file:listed" && !platform::audio::IsSafeEndpointId(strId))
            std::abort();
        return SimulatedEndpoints::Open(eFlow, strId, upEndpoint);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    static clCheckedEndpoints *pEndpoints = [] {
        auto *p = new clCheckedEndpoints;
        const auto Accepts = [](const platform::audio::WaveFormat &F) { return F.uSamplesPerSec == 48000; };
        p->Add({"{listed}", "Listed Speakers", platform::audio::Flow::Render, true, Accepts});
        p->Add({"file:listed", "Listed File", platform::audio::Flow::Render, true, Accepts});
        p->Add({"hw:0", "Card", platform::audio::Flow::Render, false, Accepts});
        p->SetDefault(platform::audio::Flow::Render, "{listed}");
        platform::audio::SetEndpointProvider(p);
        return p;
    }();
    (void)pEndpoints;

    const std::string strId(reinterpret_cast<const char *>(pData), sizeData);
    clWinEngine Engine;
    try
    {
        Engine.Initialize(strId.c_str(), 2, 0, 0, nullptr);
    }
    catch (const clXWinEngine &)
    {
    }
    return 0;
}
