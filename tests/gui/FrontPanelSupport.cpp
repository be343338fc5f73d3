/*
 * Makes at most two recording engines, one initialised and one bare, on first request, and resets
 * the chosen one on every request, so a reference handed out earlier sees that reset too.
 */
#include "tests/gui/FrontPanelSupport.h"

namespace
{

// Owns the shared engines and deletes them when the tests end, while the
// application object still exists.
class clSharedEngines : public testing::Environment
{
public:
    clRecordingEngine &Get(bool bInitialized)
    {
        std::unique_ptr<clXmlElement> &upElement = bInitialized ? upInitializedElement : upBareElement;
        std::unique_ptr<clRecordingEngine> &upEngine = bInitialized ? upInitialized : upBare;
        if (!upEngine)
        {
            upElement = std::make_unique<clXmlElement>("engine");
            upElement->SetAttribute("type", "null");
            upEngine = std::make_unique<clRecordingEngine>(upElement.get());
            if (bInitialized)
            {
                // The maker is registered only around Initialize, which gets its
                // clListedRatesEngine through it; afterwards the name "null" is free for a test's
                // own maker.
                clAudioEngineFactory::Register("null", false, [](const clXmlElement *) {
                    return std::make_unique<clListedRatesEngine>();
                });
                upEngine->Initialize(clString(""), false);
                clAudioEngineFactory::Unregister("null");
            }
        }
        upEngine->Reset();
        return *upEngine;
    }
    void TearDown() override
    {
        // The engines go before the elements whose pointers they were constructed with.
        upInitialized.reset();
        upBare.reset();
        upInitializedElement.reset();
        upBareElement.reset();
    }

private:
    std::unique_ptr<clXmlElement> upInitializedElement, upBareElement;
    std::unique_ptr<clRecordingEngine> upInitialized, upBare;
};

// googletest takes ownership of the environment, so nothing here deletes it; registration has to
// come before RUN_ALL_TESTS.
clSharedEngines *const pSharedEngines =
    static_cast<clSharedEngines *>(testing::AddGlobalTestEnvironment(new clSharedEngines));

}  // namespace

clRecordingEngine &sharedEngine(bool bInitialized)
{
    return pSharedEngines->Get(bInitialized);
}
