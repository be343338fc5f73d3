// The system resolver: names and services to socket addresses and back.
// Failures return the resolver's own code (an EAI_ value, or errno when the
// resolver reports a system error) together with its text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct sockaddr;

namespace platform
{

// One answer of the resolver: its family and the raw socket address (empty
// when the answer carried none).
struct ResolvedAddress
{
    int iFamily = 0;
    std::vector<unsigned char> Addr;
};

// getaddrinfo of cpHost (null: no host) and cpService (null: no service)
// for iFamily (AF_UNSPEC: any), any socket type and protocol; bPassive asks
// for AI_PASSIVE. The answers keep the resolver's order. Returns 0, or the
// failure code with its text in strError.
int ResolveAddresses(const char *cpHost, const char *cpService, int iFamily, bool bPassive,
                     std::vector<ResolvedAddress> &Addresses, std::string &strError);

// getnameinfo of a socket address into at most sizeHost - 1 characters:
// the numeric host with bNumeric, else the host name (numeric where the
// resolver finds none). Returns 0, or the failure code with its text.
int AddressName(const sockaddr *spAddr, int iAddrLen, bool bNumeric, size_t sizeHost,
                std::string &strHost, std::string &strError);

}  // namespace platform
