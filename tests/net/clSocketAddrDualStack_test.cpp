#include "net/clSocketAddrDualStack.h"

#include "NetTestSupport.h"

#include <map>
#include <net/if.h>
#include <vector>

namespace
{

// name -> "ipv4 | ipv6 | index"
std::map<std::string, std::string> Table(const clSocketAddrDualStack &Stack)
{
    std::map<std::string, std::string> Rows;
    for (const auto &[Name, Entry] : Stack.GetInterfaces())
        Rows[Name.c_str()] = std::string(Entry.ipv4.AsString().c_str()) + " | " + Entry.ipv6.AsString().c_str() +
                             " | " + std::to_string(Entry.index);
    return Rows;
}

TEST(clSocketAddrDualStack, LoopbackCarriesBothFamilies)
{
    clSocketAddrIPv4 IPv4;
    IPv4.InitInterfaces();
    const auto It4 = IPv4.GetInterfaces().find(clString("lo"));
    ASSERT_NE(It4, IPv4.GetInterfaces().end());
    EXPECT_STREQ(It4->second.AsString().c_str(), "127.0.0.1");
    EXPECT_TRUE(It4->second.GetInterfaces().empty());
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback";

    clSocketAddrIPv6 IPv6;
    IPv6.InitInterfaces();
    const auto It6 = IPv6.GetInterfaces().find(clString("lo"));
    ASSERT_NE(It6, IPv6.GetInterfaces().end());
    EXPECT_STREQ(It6->second.AsString().c_str(), "::1");
    EXPECT_EQ(IPv6.GetInterfaceIndexes().at(clString("lo")), if_nametoindex("lo"));
    // Every indexed name is one the system knows by that index.
    for (const auto &[Name, uIndex] : IPv6.GetInterfaceIndexes())
        EXPECT_EQ(if_nametoindex(Name.c_str()), uIndex) << Name.c_str();

    clSocketAddrDualStack Stack;
    Stack.InitInterfaces();
    const auto Rows = Table(Stack);
    ASSERT_EQ(Rows.count("lo"), 1u);
    EXPECT_EQ(Rows.at("lo"), "127.0.0.1 | ::1 | " + std::to_string(if_nametoindex("lo")));
    // A second scan gives the same table, not a doubled one.
    Stack.InitInterfaces();
    EXPECT_EQ(Table(Stack), Rows);
}

TEST(clSocketAddrDualStack, IndexesPastGapsAreFound)
{
    FakeInterfaces Fake;
    for (const char *cpName : {"lo", "eth0", "wlan0"})
    {
        Fake.Add4(cpName, "10.0.0.1");
        Fake.Add6(cpName, "2001:db8::1");
    }
    Fake.Indexes = {{1, "lo"}, {3, "eth0"}, {7, "wlan0"}, {9, "tun9"}};
    clSocketAddrDualStack Stack;
    Stack.InitInterfaces(Fake);
    const std::map<std::string, std::string> Expected = {
        {"eth0", "10.0.0.1 | 2001:db8::1 | 3"},
        {"lo", "10.0.0.1 | 2001:db8::1 | 1"},
        {"wlan0", "10.0.0.1 | 2001:db8::1 | 7"},
    };
    EXPECT_EQ(Table(Stack), Expected);
}

TEST(clSocketAddrDualStack, EntriesNeedBothFamiliesAndAnIndex)
{
    FakeInterfaces Fake;
    Fake.Add4("both", "192.0.2.1");
    Fake.Add6("both", "2001:db8::b");
    Fake.Add6("v6only", "2001:db8::6");
    Fake.Add4("v4only", "192.0.2.4");
    Fake.Add4("noindex", "192.0.2.9");
    Fake.Add6("noindex", "2001:db8::9");
    // An adapter without an address of the family, and one whose first
    // address is of the other family, are passed over.
    Fake.IPv6.push_back({"empty", 0, {}});
    Fake.IPv6.push_back(FakeInterfaces::Adapter("v4first", AF_INET, "192.0.2.7", 0));
    Fake.Indexes = {{1, "both"}, {2, "v6only"}, {3, "v4only"}, {4, "empty"}, {5, "v4first"}, {6, "other"}};

    clSocketAddrIPv6 IPv6;
    IPv6.InitInterfaces(Fake);
    std::vector<std::string> Indexed;
    for (const auto &[Name, uIndex] : IPv6.GetInterfaceIndexes())
        Indexed.push_back(std::string(Name.c_str()) + "=" + std::to_string(uIndex));
    EXPECT_EQ(Indexed, (std::vector<std::string>{"both=1", "v6only=2"}));
    EXPECT_EQ(IPv6.GetInterfaces().size(), 3u);

    clSocketAddrDualStack Stack;
    Stack.InitInterfaces(Fake);
    EXPECT_EQ(Table(Stack), (std::map<std::string, std::string>{{"both", "192.0.2.1 | 2001:db8::b | 1"}}));
}

TEST(clSocketAddrDualStack, PrefersTheLastAddressOutsideLinkLocal)
{
    FakeInterfaces Fake;
    for (const char *cpAddr : {"fe80::1", "2001:db8::1", "2001:db8::2", "fe80::2"})
        Fake.Add6("mixed", cpAddr);
    Fake.Add6("link", "fe80::a", 4000);
    Fake.Add6("link", "fe80::b", 4000);
    Fake.Add4("mixed", "192.0.2.1");
    Fake.Add4("mixed", "192.0.2.2");
    Fake.Add4("link", "192.0.2.3");
    Fake.Indexes = {{2, "mixed"}, {4000, "link"}};

    clSocketAddrDualStack Stack;
    Stack.InitInterfaces(Fake);
    const auto &Interfaces = Stack.GetInterfaces();
    ASSERT_EQ(Interfaces.size(), 2u);
    // Equal names keep their insertion order: the first IPv4 address wins.
    EXPECT_STREQ(Interfaces.at(clString("mixed")).ipv4.AsString().c_str(), "192.0.2.1");
    EXPECT_STREQ(Interfaces.at(clString("mixed")).ipv6.AsString().c_str(), "2001:db8::2");
    // Only link-local addresses: the first, with the scope the system gave.
    const clSocketAddrIPv6 &Link = Interfaces.at(clString("link")).ipv6;
    EXPECT_EQ(reinterpret_cast<const sockaddr_in6 *>(Link.GetSockAddr())->sin6_scope_id, 4000u);
    EXPECT_STREQ(Link.AsString().c_str(), "fe80::a%4000");
    EXPECT_TRUE(Link.GetInterfaces().empty());
}

TEST(clSocketAddrDualStack, EmptyListingIsNoFailure)
{
    FakeInterfaces Fake;
    Fake.IPv4.push_back({"eth0", 0, {}});
    Fake.Indexes = {{1, "eth0"}};
    clSocketAddrIPv4 IPv4;
    IPv4.InitInterfaces(Fake);
    EXPECT_TRUE(IPv4.GetInterfaces().empty());
    clSocketAddrDualStack Stack;
    Stack.InitInterfaces(Fake);
    EXPECT_TRUE(Stack.GetInterfaces().empty());
}

TEST(clSocketAddrDualStack, FailuresCarryTheSystemText)
{
    const std::string strNoBufs = strerror(ENOBUFS);
    FakeInterfaces Fake;
    Fake.Add4("lo", "127.0.0.1");
    Fake.Add6("lo", "::1");
    Fake.Indexes = {{1, "lo"}};

    Fake.iErrIPv4 = ENOBUFS;
    clSocketAddrIPv4 IPv4;
    ExpectThrow<clWinException>([&] { IPv4.InitInterfaces(Fake); },
                                "clSocketAddrIPv4::InitInterfaces(): GetAdaptersAddresses(): " + strNoBufs, ENOBUFS);
    clSocketAddrDualStack Stack;
    ExpectThrow<clXSocketAddr>(
        [&] { Stack.InitInterfaces(Fake); },
        "clSocketAddrDualStack::InitInterfaces(): clSocketAddrIPv4::InitInterfaces(): GetAdaptersAddresses(): " +
            strNoBufs,
        0);
    EXPECT_TRUE(Stack.GetInterfaces().empty());

    Fake.iErrIPv4 = 0;
    Fake.iErrIndexes = EMFILE;
    clSocketAddrIPv6 IPv6;
    ExpectThrow<clWinException>([&] { IPv6.InitInterfaces(Fake); },
                                std::string("clSocketAddrIPv6::InitInterfaces(): if_nameindex(): ") + strerror(EMFILE),
                                EMFILE);

    // A first address of the wrong length: the adapters before it stay.
    Fake.iErrIndexes = 0;
    Fake.IPv4.push_back(Fake.IPv4.front());
    Fake.IPv4.back().strName = "bad";
    Fake.IPv4.back().Addr.resize(20);
    ExpectThrow<clXSocketAddr>([&] { IPv4.InitInterfaces(Fake); }, "clSocketAddrIPv4::Set(): size mismatch", 0);
    EXPECT_EQ(IPv4.GetInterfaces().size(), 1u);
    Fake.IPv6.push_back({"bad", AF_INET6, std::vector<unsigned char>(16)});
    ExpectThrow<clXSocketAddr>([&] { Stack.InitInterfaces(Fake); },
                               "clSocketAddrDualStack::InitInterfaces(): clSocketAddrIPv4::Set(): size mismatch", 0);
}

}  // namespace
