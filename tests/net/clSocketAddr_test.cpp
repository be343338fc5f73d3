#include "net/clSocketAddr.h"

#include "NetTestSupport.h"

#include <memory>
#include <netdb.h>

namespace
{

struct TextCase
{
    int iFamily;
    const char *cpHost;  // null: the any-address
    uint16_t usPort;
    const char *cpText;
    const char *cpTextPort;
};

std::unique_ptr<clSocketAddr> Make(int iFamily, const char *cpHost, uint16_t usPort)
{
    if (iFamily == AF_INET)
        return std::make_unique<clSocketAddrIPv4>(cpHost, usPort);
    return std::make_unique<clSocketAddrIPv6>(cpHost, usPort);
}

TEST(clSocketAddr, ResolvesAndRendersNumericTextWithPort)
{
    const TextCase Cases[] = {
        {AF_INET, nullptr, 0, "0.0.0.0", "0.0.0.0:0"},
        {AF_INET, "127.0.0.1", 8080, "127.0.0.1", "127.0.0.1:8080"},
        {AF_INET, "192.168.1.20", 65535, "192.168.1.20", "192.168.1.20:65535"},
        {AF_INET, "localhost", 80, "127.0.0.1", "127.0.0.1:80"},
        {AF_INET6, nullptr, 80, "::", "[::]:80"},
        {AF_INET6, "::1", 80, "::1", "[::1]:80"},
        {AF_INET6, "2001:db8::7", 443, "2001:db8::7", "[2001:db8::7]:443"},
        {AF_INET6, "::ffff:10.0.0.1", 1, "::ffff:10.0.0.1", "[::ffff:10.0.0.1]:1"},
    };
    for (const TextCase &c : Cases)
    {
        SCOPED_TRACE(c.cpHost != nullptr ? c.cpHost : "(null)");
        const std::unique_ptr<clSocketAddr> pAddr = Make(c.iFamily, c.cpHost, c.usPort);
        EXPECT_STREQ(pAddr->AsString().c_str(), c.cpText);
        EXPECT_STREQ(pAddr->AsStringPort().c_str(), c.cpTextPort);
        EXPECT_EQ(pAddr->GetFamily(), c.iFamily);
        EXPECT_EQ(pAddr->GetSockAddr()->sa_family, c.iFamily);

        // The stored address bytes are what the system's own parser makes
        // of the numeric text.
        unsigned char ucExpected[16] = {};
        ASSERT_EQ(inet_pton(c.iFamily, c.cpText, ucExpected), 1);
        const void *vpStored = c.iFamily == AF_INET
                                   ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(
                                                                    pAddr->GetSockAddr())->sin_addr)
                                   : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(
                                                                    pAddr->GetSockAddr())->sin6_addr);
        EXPECT_EQ(memcmp(vpStored, ucExpected, c.iFamily == AF_INET ? 4 : 16), 0);
    }
}

TEST(clSocketAddr, ClassConstantsAndPortInNetworkOrder)
{
    clSocketAddrIPv4 IPv4("127.0.0.1", 8080);
    clSocketAddrIPv6 IPv6("::1", 8080);
    EXPECT_STREQ(IPv4.GetTypeName(), "ipv4");
    EXPECT_STREQ(IPv6.GetTypeName(), "ipv6");
    EXPECT_EQ(IPv4.GetSockAddrLen(), 16);
    EXPECT_EQ(IPv6.GetSockAddrLen(), 28);
    for (const clSocketAddr *pAddr : {static_cast<const clSocketAddr *>(&IPv4), static_cast<const clSocketAddr *>(&IPv6)})
    {
        // The port lies at the same place in both structures.
        const auto *ucpPort = reinterpret_cast<const unsigned char *>(pAddr->GetSockAddr()) + 2;
        EXPECT_EQ(ucpPort[0], 0x1F);
        EXPECT_EQ(ucpPort[1], 0x90);
    }
    EXPECT_EQ(IPv4.GetPort(), 8080);
    EXPECT_EQ(IPv6.GetPort(), 8080);

    // The base gives the neutral answers.
    const clSocketAddr Base;
    EXPECT_STREQ(Base.GetTypeName(), "null");
    EXPECT_EQ(Base.GetFamily(), 0);
    EXPECT_EQ(Base.GetSockAddr(), nullptr);
    EXPECT_EQ(Base.GetSockAddrLen(), 0);
    EXPECT_TRUE(Base.AsString().IsEmpty());
    EXPECT_TRUE(Base.AsStringPort().IsEmpty());
    EXPECT_TRUE(Base.AsHostName().IsEmpty());
}

TEST(clSocketAddr, ScopeInTextIsNotKept)
{
    clSocketAddrIPv6 Addr("fe80::1%lo", 5);
    const auto *spIn6 = reinterpret_cast<const sockaddr_in6 *>(Addr.GetSockAddr());
    EXPECT_EQ(spIn6->sin6_scope_id, 0u);
    EXPECT_EQ(spIn6->sin6_flowinfo, 0u);
    EXPECT_STREQ(Addr.AsString().c_str(), "fe80::1");
}

TEST(clSocketAddr, ResolverFailureNamesTheResolversText)
{
    // The empty text goes to the resolver, which knows no such name.
    const std::string strText = gai_strerror(EAI_NONAME);
    ExpectThrow<clXSocketAddr>([] { clSocketAddrIPv4 Addr("", 80); },
                               "clSocketAddrIPv4::Set(): getaddrinfo(): " + strText, 0);
    clSocketAddrIPv6 Addr("::1", 80);
    ExpectThrow<clXSocketAddr>([&] { Addr.Set("", 443); }, "clSocketAddrIPv6::Set(): getaddrinfo(): " + strText, 0);
    // Family and port are set, the address part is zero.
    EXPECT_STREQ(Addr.AsStringPort().c_str(), "[::]:443");
}

TEST(clSocketAddr, RawSetChecksPointerFirstThenLength)
{
    clSocketAddrIPv4 Source4("10.1.2.3", 7);
    clSocketAddrIPv6 Source6("2001:db8::1", 9);
    clSocketAddrIPv4 IPv4("127.0.0.1", 1);
    clSocketAddrIPv6 IPv6("::1", 2);

    ExpectThrow<clXSocketAddr>([&] { IPv4.Set(static_cast<const sockaddr *>(nullptr), 16); },
                               "clSocketAddrIPv4::Set(): spNewAddr == NULL", 0);
    ExpectThrow<clXSocketAddr>([&] { IPv4.Set(static_cast<const sockaddr *>(nullptr), 28); },
                               "clSocketAddrIPv4::Set(): spNewAddr == NULL", 0);
    ExpectThrow<clXSocketAddr>([&] { IPv4.Set(Source6.GetSockAddr(), 28); }, "clSocketAddrIPv4::Set(): size mismatch", 0);
    ExpectThrow<clXSocketAddr>([&] { IPv6.Set(Source4.GetSockAddr(), 16); }, "clSocketAddrIPv6::Set(): size mismatch", 0);
    ExpectThrow<clXSocketAddr>([] { clSocketAddrIPv6 Addr(static_cast<const sockaddr *>(nullptr), 5); },
                               "clSocketAddrIPv6::Set(): spNewAddr == NULL", 0);
    // Failed sets leave the addresses as they were.
    EXPECT_STREQ(IPv4.AsStringPort().c_str(), "127.0.0.1:1");
    EXPECT_STREQ(IPv6.AsStringPort().c_str(), "[::1]:2");

    // A good set copies every byte, scope identifier included.
    sockaddr_in6 Raw = *reinterpret_cast<const sockaddr_in6 *>(Source6.GetSockAddr());
    Raw.sin6_scope_id = 3;
    Raw.sin6_flowinfo = htonl(0x12345);
    IPv6.Set(reinterpret_cast<const sockaddr *>(&Raw), sizeof(Raw));
    EXPECT_EQ(memcmp(IPv6.GetSockAddr(), &Raw, sizeof(Raw)), 0);
    IPv4.Set(Source4.GetSockAddr(), 16);
    EXPECT_STREQ(IPv4.AsStringPort().c_str(), "10.1.2.3:7");
}

TEST(clSocketAddr, ZeroStructureFailsToRender)
{
    const std::string strText = gai_strerror(EAI_FAMILY);
    clSocketAddrIPv4 IPv4;
    clSocketAddrIPv6 IPv6;
    EXPECT_EQ(IPv4.GetSockAddr()->sa_family, 0);
    EXPECT_EQ(IPv4.GetFamily(), AF_INET);
    ExpectThrow<clXSocketAddr>([&] { IPv4.AsString(); }, "clSocketAddrIPv4::AsString(): getnameinfo(): " + strText,
                               EAI_FAMILY);
    ExpectThrow<clXSocketAddr>([&] { IPv4.AsStringPort(); },
                               "clSocketAddrIPv4::AsString(): getnameinfo(): " + strText, EAI_FAMILY);
    ExpectThrow<clXSocketAddr>([&] { IPv6.AsHostNamePort(); },
                               "clSocketAddrIPv6::AsHostName(): getnameinfo(): " + strText, EAI_FAMILY);
    ExpectThrow<clXSocketAddr>([&] { IPv6.AsString(); }, "clSocketAddrIPv6::AsString(): getnameinfo(): " + strText,
                               EAI_FAMILY);
}

TEST(clSocketAddr, HostNameOfLoopback)
{
    // /etc/hosts names 127.0.0.1 "localhost" on every system we build on.
    clSocketAddrIPv4 Addr("127.0.0.1", 8080);
    EXPECT_STREQ(Addr.AsHostName().c_str(), "localhost");
    EXPECT_STREQ(Addr.AsHostNamePort().c_str(), "localhost:8080");
}

// Two interfaces with both families.
FakeInterfaces TwoInterfaces()
{
    FakeInterfaces Fake;
    for (const char *cpName : {"eth0", "lo"})
    {
        Fake.Add4(cpName, "192.0.2.1");
        Fake.Add6(cpName, "2001:db8::1");
    }
    Fake.Indexes = {{1, "lo"}, {2, "eth0"}};
    return Fake;
}

TEST(clSocketAddr, CopiesTakeTheStructureOnly)
{
    FakeInterfaces Fake = TwoInterfaces();
    clSocketAddrIPv4 Source("10.0.0.9", 99);
    clSocketAddrIPv4 Target("127.0.0.1", 1);
    Target.InitInterfaces(Fake);
    ASSERT_FALSE(Target.GetInterfaces().empty());
    const size_t sizeMap = Target.GetInterfaces().size();

    EXPECT_EQ(&Target.Copy(Source), &Target);
    EXPECT_STREQ(Target.AsStringPort().c_str(), "10.0.0.9:99");
    EXPECT_EQ(Target.GetInterfaces().size(), sizeMap);

    const clSocketAddrIPv4 Copied(Target);
    EXPECT_STREQ(Copied.AsStringPort().c_str(), "10.0.0.9:99");
    EXPECT_TRUE(Copied.GetInterfaces().empty());

    clSocketAddrIPv6 Source6("2001:db8::5", 5);
    clSocketAddrIPv6 Target6;
    Target6.InitInterfaces(Fake);
    ASSERT_FALSE(Target6.GetInterfaceIndexes().empty());
    Target6.Copy(Source6);
    EXPECT_STREQ(Target6.AsStringPort().c_str(), "[2001:db8::5]:5");
    EXPECT_FALSE(Target6.GetInterfaces().empty());
    const clSocketAddrIPv6 Copied6(Target6);
    EXPECT_TRUE(Copied6.GetInterfaces().empty());
    EXPECT_TRUE(Copied6.GetInterfaceIndexes().empty());
}

TEST(clSocketAddr, DeletingThroughBaseFreesTheMaps)
{
    // The leak checker of the sanitizer build sees maps left behind.
    FakeInterfaces Fake = TwoInterfaces();
    std::unique_ptr<clSocketAddr> pAddr = std::make_unique<clSocketAddrIPv6>("::1", 80);
    static_cast<clSocketAddrIPv6 &>(*pAddr).InitInterfaces(Fake);
    ASSERT_EQ(static_cast<clSocketAddrIPv6 &>(*pAddr).GetInterfaceIndexes().size(), 2u);
    ASSERT_FALSE(static_cast<clSocketAddrIPv6 &>(*pAddr).GetInterfaces().empty());
    pAddr.reset();
    std::shared_ptr<clSocketAddr> pShared = std::make_shared<clSocketAddrIPv4>("127.0.0.1", 80);
    static_cast<clSocketAddrIPv4 &>(*pShared).InitInterfaces(Fake);
    std::shared_ptr<clSocketAddr> pOther = pShared;
    pShared.reset();
    EXPECT_STREQ(pOther->GetTypeName(), "ipv4");
}

}  // namespace
