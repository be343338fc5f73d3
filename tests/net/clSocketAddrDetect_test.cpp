#include "net/clSocketAddrDetect.h"

#include "NetTestSupport.h"
#include "platform/Resolver.h"

#include <netdb.h>
#include <vector>

namespace
{

std::vector<std::string> Texts(const clSocketAddrDetect::AddrList &List)
{
    std::vector<std::string> Result;
    for (const auto &pAddr : List)
        Result.push_back(std::string(pAddr->GetTypeName()) + " " + pAddr->AsStringPort().c_str());
    return Result;
}

struct SplitCase
{
    const char *cpText;
    const char *cpHost;     // host output afterwards
    uint16_t usPort;        // port output afterwards (7 when left unchanged)
    const char *cpService;  // null: the split throws
    const char *cpError;
};

TEST(clSocketAddrDetect, SplitsHostAndPort)
{
    const SplitCase Cases[] = {
        {"192.168.1.20:8080", "192.168.1.20", 8080, "8080", nullptr},
        {"192.168.1.20", "192.168.1.20", 0, "0", nullptr},
        {"server:65616", "server", 80, "65616", nullptr},
        {"server:0x1F90", "server", 8080, "0x1F90", nullptr},
        {"server:010", "server", 8, "010", nullptr},
        {"a:1:2", "a", 7, nullptr, "clString::ToUInt(): not an integer"},
        {"", "", 0, "0", nullptr},
        {":80", "old", 7, nullptr, "clSocketAddrDetect::Get(): syntax error"},
        {"server:", "server", 7, nullptr, "clString::ToUInt(): not an integer"},
        {"server:80x", "server", 7, nullptr, "clString::ToUInt(): not an integer"},
        {"[::1]:80", "[", 7, nullptr, "clString::ToUInt(): not an integer"},
    };
    for (const SplitCase &c : Cases)
    {
        SCOPED_TRACE(c.cpText);
        clString Host("old");
        uint16_t usPort = 7;
        if (c.cpService != nullptr)
        {
            EXPECT_STREQ(clSocketAddrDetect::Split(clString(c.cpText), Host, usPort).c_str(), c.cpService);
        }
        else
        {
            try
            {
                clSocketAddrDetect::Split(clString(c.cpText), Host, usPort);
                ADD_FAILURE() << "no exception";
            }
            catch (const clException &e)
            {
                EXPECT_STREQ(e.what(), c.cpError);
                EXPECT_EQ(e.GetErrorCode(), 0);
                const bool bSyntax = dynamic_cast<const clXSocketAddr *>(&e) != nullptr;
                const bool bNumber = dynamic_cast<const clXString *>(&e) != nullptr;
                EXPECT_TRUE(c.cpText[0] == ':' ? bSyntax : bNumber);
            }
        }
        EXPECT_STREQ(Host.c_str(), c.cpHost);
        EXPECT_EQ(usPort, c.usPort);
    }
}

TEST(clSocketAddrDetect, ResolvesLoopbackToOneAddressEach)
{
    // The resolver answers once per socket type; repeats of the entry kept
    // just before are dropped.
    clString Host;
    uint16_t usPort = 0;
    EXPECT_EQ(Texts(clSocketAddrDetect::Get(clString("127.0.0.1:8080"), Host, usPort)),
              (std::vector<std::string>{"ipv4 127.0.0.1:8080"}));
    EXPECT_STREQ(Host.c_str(), "127.0.0.1");
    EXPECT_EQ(usPort, 8080);
    // The resolver receives the port text as written.
    EXPECT_EQ(Texts(clSocketAddrDetect::Get(clString("127.0.0.1:65616"), Host, usPort)),
              (std::vector<std::string>{"ipv4 127.0.0.1:80"}));
    EXPECT_EQ(usPort, 80);
    EXPECT_EQ(Texts(clSocketAddrDetect::Get("::1", "443")), (std::vector<std::string>{"ipv6 [::1]:443"}));
}

TEST(clSocketAddrDetect, ResolverFailuresCarryItsCode)
{
    ExpectThrow<clXSocketAddr>([] { clSocketAddrDetect::Get("127.0.0.1", "no-such-service"); },
                               "clSocketAddrDetect::Get(): getaddrinfo()", EAI_SERVICE);
    // The empty text goes to the resolver with the service "0".
    clString Host("old");
    uint16_t usPort = 7;
    ExpectThrow<clXSocketAddr>([&] { clSocketAddrDetect::Get(clString(""), Host, usPort); },
                               "clSocketAddrDetect::Get(): getaddrinfo()", EAI_NONAME);
    EXPECT_TRUE(Host.IsEmpty());
    EXPECT_EQ(usPort, 0);
}

platform::ResolvedAddress Answer(int iFamily, const char *cpHost, uint16_t usPort)
{
    sockaddr_storage Addr = LoopbackListener::Loopback(iFamily, usPort);
    void *vpAddr = iFamily == AF_INET ? static_cast<void *>(&reinterpret_cast<sockaddr_in &>(Addr).sin_addr)
                                      : static_cast<void *>(&reinterpret_cast<sockaddr_in6 &>(Addr).sin6_addr);
    EXPECT_EQ(inet_pton(iFamily, cpHost, vpAddr), 1);
    const auto *ucpAddr = reinterpret_cast<const unsigned char *>(&Addr);
    return {iFamily, std::vector<unsigned char>(ucpAddr, ucpAddr + LoopbackListener::Length(iFamily))};
}

TEST(clSocketAddrDetect, DropsOnlyImmediateRepeats)
{
    const platform::ResolvedAddress A = Answer(AF_INET, "192.0.2.1", 80);
    const platform::ResolvedAddress B = Answer(AF_INET6, "2001:db8::1", 80);
    const platform::ResolvedAddress C = Answer(AF_INET, "192.0.2.1", 81);
    const platform::ResolvedAddress Other{AF_UNIX, std::vector<unsigned char>(110)};
    struct
    {
        std::vector<platform::ResolvedAddress> Answers;
        std::vector<std::string> Expected;
    } const Cases[] = {
        {{A, A, B}, {"ipv4 192.0.2.1:80", "ipv6 [2001:db8::1]:80"}},
        {{A, B, A}, {"ipv4 192.0.2.1:80", "ipv6 [2001:db8::1]:80", "ipv4 192.0.2.1:80"}},
        {{A, C, A, A}, {"ipv4 192.0.2.1:80", "ipv4 192.0.2.1:81", "ipv4 192.0.2.1:80"}},
        {{A, Other, A, B, B}, {"ipv4 192.0.2.1:80", "ipv6 [2001:db8::1]:80"}},
        {{Other}, {}},
    };
    for (const auto &c : Cases)
        EXPECT_EQ(Texts(clSocketAddrDetect::Collect(c.Answers)), c.Expected);
}

TEST(clSocketAddrDetect, AnswersWithoutAFittingAddressThrow)
{
    const platform::ResolvedAddress A = Answer(AF_INET, "192.0.2.1", 80);
    ExpectThrow<clXSocketAddr>([&] { clSocketAddrDetect::Collect({A, {AF_INET, {}}}); },
                               "clSocketAddrIPv4::Set(): spNewAddr == NULL", 0);
    ExpectThrow<clXSocketAddr>([&] { clSocketAddrDetect::Collect({A, {AF_INET6, std::vector<unsigned char>(16)}}); },
                               "clSocketAddrIPv6::Set(): size mismatch", 0);
}

}  // namespace
