#include "net/clSocketAddr.h"

#include "platform/Resolver.h"

#include <cstring>
#include <netdb.h>

namespace
{

// The first address getaddrinfo gives for cpHost into vpDest: sizeAddr
// bytes at sizeOffset of the answer's structure.
void Resolve(const char *cpHost, int iFamily, const char *cpPrefix, void *vpDest, size_t sizeOffset,
             size_t sizeAddr)
{
    std::vector<platform::ResolvedAddress> Answers;
    std::string strError;
    if (platform::ResolveAddresses(cpHost, nullptr, iFamily, false, Answers, strError) != 0)
        throw clXSocketAddr(std::string(cpPrefix) + "getaddrinfo(): " + strError);
    if (Answers.empty() || Answers.front().Addr.size() < sizeOffset + sizeAddr)
        throw clXSocketAddr(std::string(cpPrefix) + "getaddrinfo(): " + "no address");
    std::memcpy(vpDest, Answers.front().Addr.data() + sizeOffset, sizeAddr);
}

void CopyRaw(const sockaddr *spNewAddr, socklen_t uLength, void *vpDest, size_t sizeDest,
             const char *cpNull, const char *cpMismatch)
{
    if (spNewAddr == nullptr)
        throw clXSocketAddr(cpNull);
    if (uLength != sizeDest)
        throw clXSocketAddr(cpMismatch);
    std::memcpy(vpDest, spNewAddr, sizeDest);
}

clString Name(const sockaddr *spAddr, int iLength, bool bNumeric, size_t sizeHost, const char *cpMessage)
{
    std::string strHost;
    std::string strError;
    const int iCode = platform::AddressName(spAddr, iLength, bNumeric, sizeHost, strHost, strError);
    if (iCode != 0)
        throw clXSocketAddr(cpMessage, iCode, strError.c_str());
    return clString(strHost.c_str());
}

// Numeric text buffers: room for an IPv6 text with a scope name.
constexpr size_t kIPv4TextSize = 22;
constexpr size_t kIPv6TextSize = 65;

clString WithPort(const clString &Host, uint16_t usPort)
{
    return Host + ":" + clString(uint32_t(usPort));
}

}  // namespace

clSocketAddrIPv4::clSocketAddrIPv4() :
    Addr{}
{
}

clSocketAddrIPv4::clSocketAddrIPv4(const char *cpHost, uint16_t usPort) :
    Addr{}
{
    Set(cpHost, usPort);
}

clSocketAddrIPv4::clSocketAddrIPv4(const clSocketAddrIPv4 &Src) :
    clSocketAddr(Src), Addr(Src.Addr)
{
}

void clSocketAddrIPv4::Set(const char *cpHost, uint16_t usPort)
{
    Addr = sockaddr_in{};
    Addr.sin_family = AF_INET;
    Addr.sin_port = htons(usPort);
    if (cpHost == nullptr)
        return;
    Resolve(cpHost, AF_INET, "clSocketAddrIPv4::Set(): ", &Addr.sin_addr, offsetof(sockaddr_in, sin_addr),
            sizeof(Addr.sin_addr));
}

void clSocketAddrIPv4::Set(const sockaddr *spNewAddr, socklen_t uLength)
{
    CopyRaw(spNewAddr, uLength, &Addr, sizeof(Addr), "clSocketAddrIPv4::Set(): spNewAddr == NULL",
            "clSocketAddrIPv4::Set(): size mismatch");
}

clString clSocketAddrIPv4::AsString() const
{
    return Name(GetSockAddr(), GetSockAddrLen(), true, kIPv4TextSize,
                "clSocketAddrIPv4::AsString(): getnameinfo()");
}

clString clSocketAddrIPv4::AsStringPort() const
{
    return WithPort(AsString(), GetPort());
}

clString clSocketAddrIPv4::AsHostName() const
{
    return Name(GetSockAddr(), GetSockAddrLen(), false, NI_MAXHOST,
                "clSocketAddrIPv4::AsHostName(): getnameinfo()");
}

clString clSocketAddrIPv4::AsHostNamePort() const
{
    return WithPort(AsHostName(), GetPort());
}

uint16_t clSocketAddrIPv4::GetPort() const
{
    return ntohs(Addr.sin_port);
}

clSocketAddrIPv4 &clSocketAddrIPv4::Copy(const clSocketAddrIPv4 &Other)
{
    Addr = Other.Addr;
    return *this;
}

clSocketAddrIPv6::clSocketAddrIPv6() :
    Addr{}
{
}

clSocketAddrIPv6::clSocketAddrIPv6(const char *cpHost, uint16_t usPort) :
    Addr{}
{
    Set(cpHost, usPort);
}

clSocketAddrIPv6::clSocketAddrIPv6(const sockaddr *spNewAddr, socklen_t uLength) :
    Addr{}
{
    Set(spNewAddr, uLength);
}

clSocketAddrIPv6::clSocketAddrIPv6(const clSocketAddrIPv6 &Src) :
    clSocketAddr(Src), Addr(Src.Addr)
{
}

void clSocketAddrIPv6::Set(const char *cpHost, uint16_t usPort)
{
    Addr = sockaddr_in6{};
    Addr.sin6_family = AF_INET6;
    Addr.sin6_port = htons(usPort);
    if (cpHost == nullptr)
        return;
    Resolve(cpHost, AF_INET6, "clSocketAddrIPv6::Set(): ", &Addr.sin6_addr, offsetof(sockaddr_in6, sin6_addr),
            sizeof(Addr.sin6_addr));
}

void clSocketAddrIPv6::Set(const sockaddr *spNewAddr, socklen_t uLength)
{
    CopyRaw(spNewAddr, uLength, &Addr, sizeof(Addr), "clSocketAddrIPv6::Set(): spNewAddr == NULL",
            "clSocketAddrIPv6::Set(): size mismatch");
}

clString clSocketAddrIPv6::AsString() const
{
    return Name(GetSockAddr(), GetSockAddrLen(), true, kIPv6TextSize,
                "clSocketAddrIPv6::AsString(): getnameinfo()");
}

clString clSocketAddrIPv6::AsStringPort() const
{
    return WithPort(clString("[") + AsString() + "]", GetPort());
}

clString clSocketAddrIPv6::AsHostName() const
{
    return Name(GetSockAddr(), GetSockAddrLen(), false, NI_MAXHOST,
                "clSocketAddrIPv6::AsHostName(): getnameinfo()");
}

clString clSocketAddrIPv6::AsHostNamePort() const
{
    return WithPort(AsHostName(), GetPort());
}

uint16_t clSocketAddrIPv6::GetPort() const
{
    return ntohs(Addr.sin6_port);
}

clSocketAddrIPv6 &clSocketAddrIPv6::Copy(const clSocketAddrIPv6 &Other)
{
    Addr = Other.Addr;
    return *this;
}
