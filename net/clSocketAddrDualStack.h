// clSocketAddrDualStack: the machine's interfaces that carry both an IPv4 and
// an IPv6 address, by name, each with its interface index (the value that
// IPV6_MULTICAST_IF takes).
#pragma once

#include "net/clSocketAddr.h"

#include <map>

class clSocketAddrDualStack
{
public:
    struct clInterface
    {
        clSocketAddrIPv4 ipv4;
        clSocketAddrIPv6 ipv6;
        uint32_t index = 0;
    };
    using InterfaceTable = std::map<clString, clInterface>;

    clSocketAddrDualStack() = default;

    // Rebuilds the table: a name gets an entry when it has an IPv4 address,
    // an IPv6 address (the last one not in fe80, else the first) and an
    // index. Every clException on the way is rethrown as clXSocketAddr
    // "clSocketAddrDualStack::InitInterfaces(): " and its text.
    void InitInterfaces();
    // As InitInterfaces, from the lists of Source.
    void InitInterfaces(platform::InterfaceSource &Source);

    const InterfaceTable &GetInterfaces() const { return Interfaces; }

private:
    InterfaceTable Interfaces;
};
