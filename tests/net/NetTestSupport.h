// Helpers of the network tests: exception checks and loopback peers built on
// the raw system calls, so the far end of every test is independent of the
// classes under test.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/NetInterfaces.h"

// Expects fnCall to throw an exception of type T with exactly this text and
// error code.
template <class T>
void ExpectThrow(const std::function<void()> &fnCall, const std::string &strMessage, int iCode)
{
    // The handler for T comes first, so a T derived from std::exception is compared here and not
    // reported as a wrong type. It is caught by reference, so a class derived from T passes too. T
    // must offer what() and GetErrorCode(). Something thrown that is neither T nor a
    // std::exception leaves this function.
    try
    {
        fnCall();
        ADD_FAILURE() << "no exception, expected \"" << strMessage << "\"";
    }
    catch (const T &e)
    {
        EXPECT_EQ(std::string(e.what()), strMessage);
        EXPECT_EQ(e.GetErrorCode(), iCode);
    }
    catch (const std::exception &e)
    {
        ADD_FAILURE() << "wrong exception type: " << e.what();
    }
}

// A TCP listener on 127.0.0.1 or ::1 at a port the system picks.
class LoopbackListener
{
public:
    explicit LoopbackListener(int iFamily = AF_INET, int iBacklog = 8) :
        iFamily(iFamily)
    {
        iFD = ::socket(iFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (iFD < 0)
            throw std::runtime_error("LoopbackListener: socket()");
        // Port 0 lets the kernel choose a free port, so tests running side by side don't collide
        // on a fixed number.
        sockaddr_storage Addr = Loopback(iFamily, 0);
        socklen_t uLen = Length(iFamily);
        // The order matters: the port is settled by bind(), and getsockname() then overwrites Addr
        // with the address really bound. The chain stops at the first failing call, so errno in
        // the message belongs to that call.
        if (::bind(iFD, reinterpret_cast<sockaddr *>(&Addr), uLen) < 0 || ::listen(iFD, iBacklog) < 0 ||
            ::getsockname(iFD, reinterpret_cast<sockaddr *>(&Addr), &uLen) < 0)
            throw std::runtime_error(std::string("LoopbackListener: ") + strerror(errno));
        usPort = ntohs(iFamily == AF_INET ? reinterpret_cast<sockaddr_in &>(Addr).sin_port
                                          : reinterpret_cast<sockaddr_in6 &>(Addr).sin6_port);
    }
    ~LoopbackListener() { ::close(iFD); }
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    uint16_t Port() const { return usPort; }
    // The descriptor stays owned by the listener, which closes it on destruction.
    int Descriptor() const { return iFD; }
    const char *Host() const { return iFamily == AF_INET ? "127.0.0.1" : "::1"; }
    // The next connection's descriptor (blocks until one arrives).
    int Accept() const
    {
        // The caller owns the returned descriptor and has to close it; the listener keeps no
        // record of it.
        const int iPeer = ::accept4(iFD, nullptr, nullptr, SOCK_CLOEXEC);
        if (iPeer < 0)
            throw std::runtime_error("LoopbackListener: accept()");
        return iPeer;
    }

    static sockaddr_storage Loopback(int iFamily, uint16_t usPort)
    {
        // Zeroed first, so the fields not set below, such as the IPv6 scope and flow label, are 0.
        // The storage type is large enough for either family.
        sockaddr_storage Addr{};
        if (iFamily == AF_INET)
        {
            auto &In = reinterpret_cast<sockaddr_in &>(Addr);
            In.sin_family = AF_INET;
            In.sin_port = htons(usPort);
            // INADDR_LOOPBACK is a host-order number and needs htonl(), while in6addr_loopback
            // below is already in network order and is copied as it is.
            In.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        else
        {
            auto &In6 = reinterpret_cast<sockaddr_in6 &>(Addr);
            In6.sin6_family = AF_INET6;
            In6.sin6_port = htons(usPort);
            In6.sin6_addr = in6addr_loopback;
        }
        return Addr;
    }
    static socklen_t Length(int iFamily)
    {
        return iFamily == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    }

private:
    int iFamily;
    int iFD = -1;
    uint16_t usPort = 0;
};

// Sends every byte of strBytes on a raw descriptor.
inline void SendAll(int iFD, const std::string &strBytes)
{
    // send() may take only part of the data. With 10 bytes of which the first call takes 4, the
    // next call starts at offset 4 with 6 left. An empty string sends nothing.
    size_t sizeDone = 0;
    while (sizeDone < strBytes.size())
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE
        // would end the whole test process.
        const ssize_t iSent = ::send(iFD, strBytes.data() + sizeDone, strBytes.size() - sizeDone, MSG_NOSIGNAL);
        if (iSent <= 0)
            throw std::runtime_error("SendAll: send()");
        sizeDone += size_t(iSent);
    }
}

// Receives exactly sizeCount bytes (fewer when the peer closes).
inline std::string RecvExactly(int iFD, size_t sizeCount)
{
    std::string strBytes(sizeCount, '\0');
    size_t sizeDone = 0;
    while (sizeDone < sizeCount)
    {
        const ssize_t iGot = ::recv(iFD, strBytes.data() + sizeDone, sizeCount - sizeDone, 0);
        // 0 means the peer closed, a negative value an error; both end the loop without throwing,
        // so callers see them only as a short result.
        if (iGot <= 0)
            break;
        sizeDone += size_t(iGot);
    }
    // Cuts off the unfilled zero bytes: 5 asked for and 3 received before the close gives a string
    // of size 3.
    strBytes.resize(sizeDone);
    return strBytes;
}

// True when the machine can bind the IPv6 loopback address (containers may
// run without IPv6).
inline bool HasIPv6Loopback()
{
    const int iFD = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (iFD < 0)
        return false;
    sockaddr_storage Addr = LoopbackListener::Loopback(AF_INET6, 0);
    // Binding is enough to prove the address exists; nothing is sent, and port 0 rules out a clash
    // with a port in use.
    const bool bBound = ::bind(iFD, reinterpret_cast<sockaddr *>(&Addr), sizeof(sockaddr_in6)) == 0;
    ::close(iFD);
    return bBound;
}

// The loopback families this machine has.
inline std::vector<int> LoopbackFamilies()
{
    if (HasIPv6Loopback())
        return {AF_INET, AF_INET6};
    return {AF_INET};
}

// Interface lists as a test writes them.
class FakeInterfaces : public platform::InterfaceSource
{
public:
    int ListAdapters(int iFamily, std::vector<platform::AdapterAddress> &Adapters) override
    {
        // The list is handed over even when the error code is non-zero, so a test can combine
        // both. A family other than AF_INET gets the IPv6 data.
        Adapters = iFamily == AF_INET ? IPv4 : IPv6;
        return iFamily == AF_INET ? iErrIPv4 : iErrIPv6;
    }
    int ListIndexes(std::vector<platform::InterfaceIndex> &List) override
    {
        List = Indexes;
        return iErrIndexes;
    }

    void Add4(const char *cpName, const char *cpAddr)
    {
        IPv4.push_back(Adapter(cpName, AF_INET, cpAddr, 0));
    }
    void Add6(const char *cpName, const char *cpAddr, uint32_t uScope = 0)
    {
        IPv6.push_back(Adapter(cpName, AF_INET6, cpAddr, uScope));
    }

    static platform::AdapterAddress Adapter(const char *cpName, int iFamily, const char *cpAddr, uint32_t uScope)
    {
        // Supplies the family and port 0; the loopback address in it is then overwritten by
        // inet_pton() through vpAddr.
        sockaddr_storage Addr = LoopbackListener::Loopback(iFamily, 0);
        void *vpAddr = iFamily == AF_INET ? static_cast<void *>(&reinterpret_cast<sockaddr_in &>(Addr).sin_addr)
                                          : static_cast<void *>(&reinterpret_cast<sockaddr_in6 &>(Addr).sin6_addr);
        // inet_pton() returns 0 for malformed text and -1 for an unknown family, so only 1 counts
        // as success.
        if (inet_pton(iFamily, cpAddr, vpAddr) != 1)
            throw std::runtime_error("FakeInterfaces: bad address");
        if (iFamily == AF_INET6)
            reinterpret_cast<sockaddr_in6 &>(Addr).sin6_scope_id = uScope;
        const auto *ucpAddr = reinterpret_cast<const unsigned char *>(&Addr);
        // Copies just the bytes of the family's own structure, not the whole storage, into a
        // vector that outlives the local Addr.
        return {cpName, iFamily, std::vector<unsigned char>(ucpAddr, ucpAddr + LoopbackListener::Length(iFamily))};
    }

    std::vector<platform::AdapterAddress> IPv4;
    std::vector<platform::AdapterAddress> IPv6;
    std::vector<platform::InterfaceIndex> Indexes;
    int iErrIPv4 = 0;
    int iErrIPv6 = 0;
    int iErrIndexes = 0;
};

