/*
 * Turns the C lists of getifaddrs and if_nameindex into vectors of owned copies. Both methods
 * clear the output first, return errno when the system call fails, and free the system's list on
 * the normal path and when an exception passes through.
 */
#include "platform/NetInterfaces.h"

#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform
{

namespace
{

size_t AddressLength(int iFamily)
{
    if (iFamily == AF_INET)
        return sizeof(sockaddr_in);
    if (iFamily == AF_INET6)
        return sizeof(sockaddr_in6);
    // Any other family copies no bytes, leaving Addr empty.
    return 0;
}

class SystemInterfaceSource : public InterfaceSource
{
public:
    int ListAdapters(int iFamily, std::vector<AdapterAddress> &Adapters) override
    {
        Adapters.clear();
        ifaddrs *pList = nullptr;
        if (::getifaddrs(&pList) < 0)
            return errno;
        try
        {
            for (const ifaddrs *pEntry = pList; pEntry != nullptr; pEntry = pEntry->ifa_next)
            {
                AdapterAddress *pAdapter = nullptr;
                // getifaddrs gives one entry per address, so a name can repeat; the search folds
                // the repeats into one adapter.
                for (AdapterAddress &Known : Adapters)
                    if (Known.strName == pEntry->ifa_name)
                        pAdapter = &Known;
                if (pAdapter == nullptr)
                {
                    Adapters.push_back(AdapterAddress{pEntry->ifa_name, 0, {}});
                    pAdapter = &Adapters.back();
                }
                // A nonzero iFamily marks an adapter as served. An interface listed with a packet
                // address and then two IPv4 ones keeps the first IPv4 one for AF_INET. Entries may
                // have no address at all.
                if (pAdapter->iFamily != 0 || pEntry->ifa_addr == nullptr ||
                    pEntry->ifa_addr->sa_family != iFamily)
                    continue;
                const auto *ucpAddr = reinterpret_cast<const unsigned char *>(pEntry->ifa_addr);
                pAdapter->iFamily = iFamily;
                pAdapter->Addr.assign(ucpAddr, ucpAddr + AddressLength(iFamily));
            }
        }
        catch (...)
        {
            ::freeifaddrs(pList);
            throw;
        }
        ::freeifaddrs(pList);
        return 0;
    }

    int ListIndexes(std::vector<InterfaceIndex> &Indexes) override
    {
        Indexes.clear();
        // The struct keyword is needed because a function has the same name.
        struct if_nameindex *pList = ::if_nameindex();
        if (pList == nullptr)
            return errno;
        try
        {
            // An entry with index 0 ends the array.
            for (const struct if_nameindex *pEntry = pList; pEntry->if_index != 0; ++pEntry)
                Indexes.push_back(InterfaceIndex{pEntry->if_index, pEntry->if_name});
        }
        catch (...)
        {
            ::if_freenameindex(pList);
            throw;
        }
        ::if_freenameindex(pList);
        return 0;
    }
};

}  // namespace

InterfaceSource &SystemInterfaces()
{
    static SystemInterfaceSource Source;
    return Source;
}

}  // namespace platform
