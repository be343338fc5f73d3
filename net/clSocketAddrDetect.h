// clSocketAddrDetect: "host[:port]" text to the ordered list of addresses a
// client tries one after another, IPv4 and IPv6 in the resolver's order.
#pragma once

#include "net/clSocketAddr.h"

#include <memory>
#include <vector>

namespace platform
{
struct ResolvedAddress;
}

class clSocketAddrDetect
{
public:
    using AddrList = std::vector<std::unique_ptr<clSocketAddr>>;

    // Splits Text at its first ':' into Host and port (Split), then resolves
    // host and port text with Get(host, service).
    static AddrList Get(const clString &Text, clString &Host, uint16_t &usPort);
    // Resolves cpHost and cpService (AI_PASSIVE, any family) and keeps the
    // answers as Collect does. Throws clXSocketAddr
    // "clSocketAddrDetect::Get(): getaddrinfo()" with the resolver's code
    // (0 for an empty answer).
    static AddrList Get(const char *cpHost, const char *cpService);

    // The host text before the first ':' into Host, the low 16 bits of the
    // port after it into usPort ("0" without a colon); returns the port
    // text. Throws clXSocketAddr "clSocketAddrDetect::Get(): syntax error"
    // for a leading ':' (outputs unchanged), clXString
    // "clString::ToUInt(): not an integer" for a port text that is no
    // unsigned number (Host already stored).
    static clString Split(const clString &Text, clString &Host, uint16_t &usPort);
    // The IPv4 and IPv6 answers as addresses, in order, each dropped when its
    // AsStringPort text repeats that of the address kept just before it.
    // Throws the messages of clSocketAddrIPv4::Set and clSocketAddrIPv6::Set
    // for an answer without an address or of the wrong length.
    static AddrList Collect(const std::vector<platform::ResolvedAddress> &Answers);
};
