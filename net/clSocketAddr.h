// Socket addresses: the abstract clSocketAddr and its IPv4 and IPv6 forms.
// Each concrete address holds one socket-address structure, handed unchanged
// to bind, connect, sendto and recvfrom, and maps of the machine's interfaces
// of its family (filled by InitInterfaces only). Failures throw clXSocketAddr.
#pragma once

#include "core/clException.h"
#include "core/clString.h"

#include <cstdint>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform
{
class InterfaceSource;
}

class clSocketAddr
{
public:
    clSocketAddr() = default;
    clSocketAddr(const clSocketAddr &) = default;
    clSocketAddr &operator=(const clSocketAddr &) = delete;
    virtual ~clSocketAddr() = default;

    // "null", "ipv4" or "ipv6".
    virtual const char *GetTypeName() const { return "null"; }
    // The address family of the class (0, AF_INET, AF_INET6).
    virtual int GetFamily() const { return 0; }
    // The stored structure and its length, as bind and connect take them.
    virtual sockaddr *GetSockAddr() { return nullptr; }
    virtual const sockaddr *GetSockAddr() const { return nullptr; }
    virtual int GetSockAddrLen() const { return 0; }
    // Copies a raw structure of exactly GetSockAddrLen bytes; throws
    // "...::Set(): spNewAddr == NULL" or "...::Set(): size mismatch". The
    // base does nothing. (A null host for the resolving Set of the concrete
    // classes needs a typed null: Set((const char *)nullptr, usPort).)
    virtual void Set(const sockaddr *, socklen_t) {}
    // Numeric host text; throws "...::AsString(): getnameinfo()" with the
    // resolver's code and text.
    virtual clString AsString() const { return clString(); }
    // AsString ":" port, IPv6 as "[" text "]:" port.
    virtual clString AsStringPort() const { return AsString(); }
    // Host name, or the numeric text where the resolver finds none; throws
    // "...::AsHostName(): getnameinfo()".
    virtual clString AsHostName() const { return clString(); }
};

class clSocketAddrIPv4 : public clSocketAddr
{
public:
    using InterfaceMap = std::multimap<clString, clSocketAddrIPv4>;

    // The all-zero structure (family field 0) and empty maps.
    clSocketAddrIPv4();
    // Set(cpHost, usPort).
    clSocketAddrIPv4(const char *cpHost, uint16_t usPort);
    // Copies the structure only; the maps start empty.
    clSocketAddrIPv4(const clSocketAddrIPv4 &Src);
    clSocketAddrIPv4 &operator=(const clSocketAddrIPv4 &) = delete;
    ~clSocketAddrIPv4() override = default;

    const char *GetTypeName() const override { return "ipv4"; }
    int GetFamily() const override { return AF_INET; }
    sockaddr *GetSockAddr() override { return reinterpret_cast<sockaddr *>(&Addr); }
    const sockaddr *GetSockAddr() const override { return reinterpret_cast<const sockaddr *>(&Addr); }
    int GetSockAddrLen() const override { return int(sizeof(Addr)); }
    void Set(const sockaddr *spNewAddr, socklen_t uLength) override;
    clString AsString() const override;
    clString AsStringPort() const override;
    clString AsHostName() const override;

    // AsHostName ":" port.
    virtual clString AsHostNamePort() const;
    // The port in host byte order.
    virtual uint16_t GetPort() const;
    // Replaces the interface map with the machine's interfaces that have an
    // IPv4 address (the first one of each). Throws clWinException
    // "clSocketAddrIPv4::InitInterfaces(): GetAdaptersAddresses()" with the
    // system's text, or the size-mismatch message of Set.
    virtual void InitInterfaces();
    // As InitInterfaces, from the lists of Source.
    void InitInterfaces(platform::InterfaceSource &Source);
    // Copies Other's structure; the maps stay as they are.
    virtual clSocketAddrIPv4 &Copy(const clSocketAddrIPv4 &Other);

    // Zeroes the structure, sets family and port, and stores the first IPv4
    // address the resolver gives for cpHost (null: the any-address). Throws
    // "clSocketAddrIPv4::Set(): getaddrinfo(): " and the resolver's text.
    void Set(const char *cpHost, uint16_t usPort);

    const InterfaceMap &GetInterfaces() const { return Interfaces; }

private:
    sockaddr_in Addr;
    InterfaceMap Interfaces;
};

class clSocketAddrIPv6 : public clSocketAddr
{
public:
    using InterfaceMap = std::multimap<clString, clSocketAddrIPv6>;
    using IndexMap = std::map<clString, uint32_t>;

    clSocketAddrIPv6();
    clSocketAddrIPv6(const char *cpHost, uint16_t usPort);
    // Set(spNewAddr, uLength).
    clSocketAddrIPv6(const sockaddr *spNewAddr, socklen_t uLength);
    clSocketAddrIPv6(const clSocketAddrIPv6 &Src);
    clSocketAddrIPv6 &operator=(const clSocketAddrIPv6 &) = delete;
    ~clSocketAddrIPv6() override = default;

    const char *GetTypeName() const override { return "ipv6"; }
    int GetFamily() const override { return AF_INET6; }
    sockaddr *GetSockAddr() override { return reinterpret_cast<sockaddr *>(&Addr); }
    const sockaddr *GetSockAddr() const override { return reinterpret_cast<const sockaddr *>(&Addr); }
    int GetSockAddrLen() const override { return int(sizeof(Addr)); }
    void Set(const sockaddr *spNewAddr, socklen_t uLength) override;
    clString AsString() const override;
    clString AsStringPort() const override;
    clString AsHostName() const override;

    // AsHostName ":" port, without brackets.
    virtual clString AsHostNamePort() const;
    virtual uint16_t GetPort() const;
    // Replaces the interface map with the machine's interfaces that have an
    // IPv6 address (the first one of each, scope identifier as the system
    // gives it) and the index map with the index of each of those names.
    // Throws clWinException "clSocketAddrIPv6::InitInterfaces():
    // GetAdaptersAddresses()" or "...: if_nameindex()" with the system's
    // text, or the size-mismatch message of Set.
    virtual void InitInterfaces();
    void InitInterfaces(platform::InterfaceSource &Source);
    virtual clSocketAddrIPv6 &Copy(const clSocketAddrIPv6 &Other);

    // As the IPv4 form; flow information and scope identifier stay 0, also
    // when the text names a scope.
    void Set(const char *cpHost, uint16_t usPort);

    const InterfaceMap &GetInterfaces() const { return Interfaces; }
    const IndexMap &GetInterfaceIndexes() const { return Indexes; }

private:
    sockaddr_in6 Addr;
    InterfaceMap Interfaces;
    IndexMap Indexes;
};
