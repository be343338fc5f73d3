/*
 * Installs a simulated audio world for the whole test program: fixed endpoints, fake ASIO drivers
 * and network engines that record their making. A global test environment sets it up before the
 * first test and takes it down after the last. The free functions at the end let a test swap
 * drivers, choose the port, collect the recorded engines or reinstall the defaults.
 */
#include "tests/gui/DeviceWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/EngineBackends.h"
#include "ondrel/clNetEngine.h"
#include "output/clAudioEngineFactory.h"
#include "platform/asio/FakeAsioDriver.h"
#include "tests/ondrel/NetEngineTestSupport.h"

namespace deviceworld
{
namespace
{

std::atomic<uint16_t> usAdapterPort{0};
std::mutex NetMadeLock;
std::vector<clNetMade> vecNetMade;

// The Ondrel back-end of the GUI tests: discovery on loopback only; built
// without an element it searches with an element of its own.
class clLoopbackNetEngine : public netenginetest::OwnedSettings, public netenginetest::TestEngine
{
public:
    // OwnedSettings must stay the first base, because TestEngine's initializer already reads
    // upOwnSettings. Port 5000 without an element gives settings with port "5000" and ipv6 "0";
    // port 0 without an element passes null on.
    clLoopbackNetEngine(const clXmlElement *pElement, uint16_t usPort)
        : OwnedSettings{pElement != nullptr || usPort == 0
                            ? nullptr
                            : netenginetest::Settings({{"port", std::to_string(usPort).c_str()}, {"ipv6", "0"}})},
          TestEngine(pElement != nullptr ? pElement : upOwnSettings.get())
    {
    }
};

clAudioEngineFactory::Maker loopbackMaker(const char *cpType)
{
    // The type is copied into the closure, so the maker doesn't depend on the caller's buffer.
    return [strType = std::string(cpType)](const clXmlElement *pElement) {
        {
            std::lock_guard<std::mutex> Guard(NetMadeLock);
            vecNetMade.push_back({strType, pElement});
        }
        // The port is read when an engine is made, so a later useAdapterPort() affects only
        // engines made after it. The lock is already released here.
        return std::unique_ptr<clAudioEngine>(new clLoopbackNetEngine(pElement, usAdapterPort.load()));
    };
}

class clDeviceWorld : public testing::Environment
{
public:
    void SetUp() override
    {
        using platform::audio::Flow;
        const struct
        {
            const char *cpId;
            const char *cpName;
            Flow eFlow;
        } Devices[] = {{"{r2}", "Speakers", Flow::Render},      {"{r3}", "Lautsprecher Küche", Flow::Render},
                       {"{r1}", "Headphones", Flow::Render},    {"{c1}", "Microphone", Flow::Capture},
                       {"{c2}", "Line In", Flow::Capture}};
        for (const auto &d : Devices)
        {
            platform::audio::SimulatedEndpoints::Device Device;
            Device.strId = d.cpId;
            Device.strName = d.cpName;
            Device.eFlow = d.eFlow;
            Endpoints.Add(Device);
        }
        // The engine's own registration first, so that it cannot replace
        // the loopback back-ends later.
        RegisterEngineBackends();
        install();
    }
    // The endpoints, the default drivers and the loopback back-ends.
    void install()
    {
        platform::audio::SetEndpointProvider(&Endpoints);
        installAsioDrivers({"Zeta ASIO", "Alpha ASIO"});
        for (const char *cpType : {"network", "network6"})
            clAudioEngineFactory::Register(cpType, true, loopbackMaker(cpType));
    }
    void TearDown() override
    {
        platform::audio::SetEndpointProvider(nullptr);
        AsioDrivers::UninstallAll();
    }

    platform::audio::SimulatedEndpoints Endpoints;
};

// googletest owns and deletes the environment; this pointer only gives the functions below access
// to it.
clDeviceWorld *const pDeviceWorld = static_cast<clDeviceWorld *>(testing::AddGlobalTestEnvironment(new clDeviceWorld));

}  // namespace

platform::audio::SimulatedEndpoints &endpoints()
{
    return pDeviceWorld->Endpoints;
}

void installAsioDrivers(const std::vector<std::string> &vecNames)
{
    // Clearing first leaves exactly the named drivers, or none for an empty list.
    AsioDrivers::UninstallAll();
    for (const std::string &strName : vecNames)
        FakeAsioDriver::Install(strName, std::make_shared<FakeAsioState>());
}

void restore()
{
    // Endpoints are added in SetUp() only, so a test's changes to that list survive this call.
    pDeviceWorld->install();
}

void useAdapterPort(uint16_t usPort)
{
    usAdapterPort = usPort;
}

std::vector<clNetMade> takeNetMade()
{
    std::lock_guard<std::mutex> Guard(NetMadeLock);
    // The swap empties the record, so each call returns only engines made since the previous one.
    std::vector<clNetMade> vecMade;
    vecMade.swap(vecNetMade);
    return vecMade;
}

}  // namespace deviceworld
