/*
 * Calls getaddrinfo and getnameinfo and copies their answers into vectors and strings, so callers
 * hold no resolver memory. Both functions pass failures through one helper that picks the code and
 * text.
 */
#include "platform/Resolver.h"

#include "platform/ErrorText.h"

#include <cerrno>
#include <netdb.h>
#include <sys/socket.h>

namespace platform
{

namespace
{

// The failure code and text of a resolver result.
int Failure(int iResult, std::string &strError)
{
    // EAI_SYSTEM only says that the cause is in errno, which is saved before building the text can
    // change it.
    if (iResult == EAI_SYSTEM)
    {
        const int iErrno = errno;
        strError = ErrnoText(iErrno);
        return iErrno;
    }
    strError = gai_strerror(iResult);
    return iResult;
}

}  // namespace

int ResolveAddresses(const char *cpHost, const char *cpService, int iFamily, bool bPassive,
                     std::vector<ResolvedAddress> &Addresses, std::string &strError)
{
    Addresses.clear();
    // Socket type and protocol stay 0, so one address can appear several times, once per socket
    // type.
    addrinfo Hints{};
    Hints.ai_family = iFamily;
    Hints.ai_flags = bPassive ? AI_PASSIVE : 0;
    addrinfo *pList = nullptr;
    const int iResult = ::getaddrinfo(cpHost, cpService, &Hints, &pList);
    if (iResult != 0)
        return Failure(iResult, strError);
    // Copying can throw when memory runs out, and the list has to be freed on that path too.
    try
    {
        for (const addrinfo *pEntry = pList; pEntry != nullptr; pEntry = pEntry->ai_next)
        {
            ResolvedAddress Entry;
            Entry.iFamily = pEntry->ai_family;
            if (pEntry->ai_addr != nullptr)
            {
                const auto *ucpAddr = reinterpret_cast<const unsigned char *>(pEntry->ai_addr);
                Entry.Addr.assign(ucpAddr, ucpAddr + pEntry->ai_addrlen);
            }
            Addresses.push_back(std::move(Entry));
        }
    }
    catch (...)
    {
        ::freeaddrinfo(pList);
        throw;
    }
    ::freeaddrinfo(pList);
    return 0;
}

int AddressName(const sockaddr *spAddr, int iAddrLen, bool bNumeric, size_t sizeHost,
                std::string &strHost, std::string &strError)
{
    // One byte more than getnameinfo is told about, so writing the terminator at sizeHost stays in
    // bounds even when sizeHost is 0.
    std::string Buffer(sizeHost + 1, '\0');
    const int iResult = ::getnameinfo(spAddr, socklen_t(iAddrLen), Buffer.data(), socklen_t(sizeHost),
                                      nullptr, 0, bNumeric ? NI_NUMERICHOST : 0);
    if (iResult != 0)
        return Failure(iResult, strError);
    Buffer[sizeHost] = '\0';
    strHost = Buffer.c_str();
    return 0;
}

}  // namespace platform
