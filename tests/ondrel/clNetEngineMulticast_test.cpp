// Discovery to the real multicast groups, only inside a network namespace
// the test makes: IPv4 groups on the loopback, IPv6 groups over a dummy
// link, IPv6 turned off by sysctl. Outside it, discovery to the groups fails
// the test before anything is sent.
#include "ondrel/clNetEngine.h"

#include <net/if.h>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>
#include <vector>

#include "FakeAdapter.h"
#include "NetEngineTestSupport.h"
#include "NetNamespace.h"

namespace netengine_multicast_test
{

using fakeadapter::FakeAdapter;
using fakeadapter::Reply;
using fakeadapter::Script;
using netenginetest::Answer;
using netenginetest::LogCapture;
using netenginetest::OwnedSettings;
using netenginetest::Responder;
using netenginetest::Settings;

namespace
{

constexpr const char *kDiscoverRequest = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ondrelwire><discover "
                                         "version=\"4.22.2\">ondrel</discover></ondrelwire>";

struct GroupEngine : OwnedSettings, netenginetest::TestEngine
{
    explicit GroupEngine(const std::vector<std::pair<const char *, const char *>> &Extra)
        : OwnedSettings{Settings(Extra)}, TestEngine(upOwnSettings.get())
    {
        UseRealGroups();
    }
    using clNetEngine::bIPv6;
    using clNetEngine::mapAdapters;
    using clAudioEngine::vecDevices;
};

Script OneDevice()
{
    Script Plan;
    Plan.mapReplies["getdevices"] =
        Reply("getdevices", "result=\"1\"", "<device id=\"d1\" description=\"Main\"/>");
    return Plan;
}

// The adapter found at strAddress, queried and listed; every datagram the
// responder got is the request with its zero byte.
void ExpectFound(GroupEngine &e, FakeAdapter &Fake, Responder &Udp, const std::string &strAddress)
{
    ASSERT_EQ(e.mapAdapters.count("ad"), 1u);
    EXPECT_EQ(std::string(e.mapAdapters["ad"]->AsStringPort().c_str()), strAddress);
    ASSERT_EQ(e.vecDevices.size(), 1u);
    EXPECT_STREQ(e.vecDevices[0].c_str(), "ad/d1");
    ASSERT_EQ(Fake.Connections().size(), 1u);
    EXPECT_TRUE(Fake.Connections()[0].bDigestOk);
    ASSERT_FALSE(Udp.Datagrams().empty());
    for (const std::string &d : Udp.Datagrams())
        EXPECT_EQ(d, std::string(kDiscoverRequest) + std::string(1, '\0'));
}

}  // namespace

// Outside the namespace the real groups fail the test and nothing is sent.
TEST(clNetEngineMulticast, RealGroupsOutsideTheNamespaceFail)
{
    GroupEngine e({{"ipv6", "1"}, {"port", "9"}});
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(e.Disco(0), 0), "outside the test namespace");
    EXPECT_EQ(e.iDiscoveries, 1);
}

// Both IPv4 groups reach a member on the loopback; the adapter answers from
// its port and is queried and listed.
TEST(clNetEngineMulticast, IPv4Groups)
{
    NETENGINE_IN_NAMESPACE(false, false, [] {
        FakeAdapter Fake("127.0.0.1", OneDevice());
        Responder Udp("0.0.0.0", Fake.Port(), {Answer("result=\"OK\" name=\"ad\"")});
        ASSERT_TRUE(Udp.Bound());
        const unsigned uLoopback = if_nametoindex("lo");
        ASSERT_TRUE(Udp.Join("224.0.0.199", uLoopback));
        ASSERT_TRUE(Udp.Join("239.192.0.199", uLoopback));
        const std::string strPort = std::to_string(Fake.Port());
        GroupEngine e({{"port", strPort.c_str()}, {"ipv6", "0"}});
        LogCapture Log;
        EXPECT_EQ(e.Disco(0), 1) << Log.All();
        ExpectFound(e, Fake, Udp, "127.0.0.1:" + strPort);
        EXPECT_EQ(Udp.Datagrams().size(), 2u);
    });
}

// The IPv6 groups over the dummy link that "mcast_interface" "*" picks (the
// first link that is not a loopback).
TEST(clNetEngineMulticast, IPv6GroupsOverTheChosenInterface)
{
    NETENGINE_IN_NAMESPACE(true, false, [] {
        FakeAdapter Fake(netenginetest::kDummyAddress, OneDevice());
        Responder Udp("::", Fake.Port(), {Answer("result=\"OK\" name=\"ad\"")});
        ASSERT_TRUE(Udp.Bound());
        const unsigned uDummy = if_nametoindex(netenginetest::kDummyLink);
        ASSERT_TRUE(Udp.Join("ff02::c7", uDummy));
        ASSERT_TRUE(Udp.Join("ff05::c7", uDummy));
        const std::string strPort = std::to_string(Fake.Port());
        GroupEngine e({{"port", strPort.c_str()}, {"ipv6", "1"}, {"mcast_interface", "*"}});
        LogCapture Log;
        EXPECT_EQ(e.Disco(0), 1) << Log.All();
        EXPECT_TRUE(Log.Has(std::string("  discovery from ") + netenginetest::kDummyLink)) << Log.All();
        ExpectFound(e, Fake, Udp, "[" + std::string(netenginetest::kDummyAddress) + "]:" + strPort);
        EXPECT_TRUE(e.bIPv6);
    });
}

// IPv6 turned off by sysctl: the IPv6 send fails with one '#' line and
// IPv6 discovery stays off.
TEST(clNetEngineMulticast, IPv6DisabledBySysctl)
{
    NETENGINE_IN_NAMESPACE(false, true, [] {
        GroupEngine e(std::vector<std::pair<const char *, const char *>>{});
        LogCapture Log;
        EXPECT_EQ(e.Disco(0), 0);
        EXPECT_FALSE(e.bIPv6);
        const std::string strAll = Log.All();
        size_t sizeFailures = 0;
        for (size_t i = 0; (i = strAll.find("\n#", i)) != std::string::npos; i++)
            sizeFailures++;
        sizeFailures += strAll.rfind("#", 0) == 0 ? 1 : 0;
        EXPECT_EQ(sizeFailures, 1u) << strAll;
        EXPECT_NE(strAll.find("# clNetEngine::Disco(): clSocket::"), std::string::npos) << strAll;
        EXPECT_EQ(e.Disco(0), 0);
        EXPECT_NE(Log.All().find(" ondrel IPv6 support disabled"), std::string::npos);
    });
}

}  // namespace netengine_multicast_test
