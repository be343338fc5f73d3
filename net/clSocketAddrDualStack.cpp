/*
 * Fills the interface tables of the IPv4, IPv6 and dual-stack classes from an InterfaceSource, the
 * system's own unless the caller passes one. The two single-family methods list the adapters and
 * key their addresses by adapter name; the IPv6 one also records an index for names it has stored.
 * The dual-stack method runs both on local objects and joins their tables by name, so its own
 * table is filled only after both listings have succeeded.
 */
#include "net/clSocketAddrDualStack.h"

#include "platform/NetInterfaces.h"

#include <vector>

namespace
{

// Lists the adapters of iFamily; a failure throws clWinException with the
// message of the class.
std::vector<platform::AdapterAddress> ListAdapters(platform::InterfaceSource &Source, int iFamily,
                                                   const char *cpMessage)
{
    std::vector<platform::AdapterAddress> Adapters;
    const int iErr = Source.ListAdapters(iFamily, Adapters);
    if (iErr != 0)
        throw clWinException(cpMessage, iErr);
    return Adapters;
}

// An empty byte list gives a null pointer, which callers pass on with length 0. The result points
// into Adapter and must not outlive it.
const sockaddr *RawAddress(const platform::AdapterAddress &Adapter)
{
    return Adapter.Addr.empty() ? nullptr : reinterpret_cast<const sockaddr *>(Adapter.Addr.data());
}

}  // namespace

void clSocketAddrIPv4::InitInterfaces()
{
    InitInterfaces(platform::SystemInterfaces());
}

void clSocketAddrIPv4::InitInterfaces(platform::InterfaceSource &Source)
{
    // Cleared before the listing, so that a failed listing leaves an empty table and not the old
    // one.
    Interfaces.clear();
    const std::vector<platform::AdapterAddress> Adapters =
        ListAdapters(Source, AF_INET, "clSocketAddrIPv4::InitInterfaces(): GetAdaptersAddresses()");
    for (const platform::AdapterAddress &Adapter : Adapters)
    {
        if (Adapter.iFamily != AF_INET)
            continue;
        clSocketAddrIPv4 Address;
        Address.Set(RawAddress(Adapter), socklen_t(Adapter.Addr.size()));
        Interfaces.emplace(clString(Adapter.strName), Address);
    }
}

void clSocketAddrIPv6::InitInterfaces()
{
    InitInterfaces(platform::SystemInterfaces());
}

void clSocketAddrIPv6::InitInterfaces(platform::InterfaceSource &Source)
{
    Interfaces.clear();
    Indexes.clear();
    const std::vector<platform::AdapterAddress> Adapters =
        ListAdapters(Source, AF_INET6, "clSocketAddrIPv6::InitInterfaces(): GetAdaptersAddresses()");
    for (const platform::AdapterAddress &Adapter : Adapters)
    {
        if (Adapter.iFamily != AF_INET6)
            continue;
        Interfaces.emplace(clString(Adapter.strName),
                           clSocketAddrIPv6(RawAddress(Adapter), socklen_t(Adapter.Addr.size())));
    }

    std::vector<platform::InterfaceIndex> Names;
    const int iErr = Source.ListIndexes(Names);
    if (iErr != 0)
        throw clWinException("clSocketAddrIPv6::InitInterfaces(): if_nameindex()", iErr);
    for (const platform::InterfaceIndex &Name : Names)
    {
        const clString Key(Name.strName.c_str());
        // An index is kept only for a name that got an IPv6 address above, so the adapters must be
        // stored first.
        if (Interfaces.find(Key) != Interfaces.end())
            Indexes[Key] = Name.uIndex;
    }
}

void clSocketAddrDualStack::InitInterfaces()
{
    InitInterfaces(platform::SystemInterfaces());
}

void clSocketAddrDualStack::InitInterfaces(platform::InterfaceSource &Source)
{
    Interfaces.clear();
    try
    {
        clSocketAddrIPv4 IPv4;
        clSocketAddrIPv6 IPv6;
        IPv4.InitInterfaces(Source);
        IPv6.InitInterfaces(Source);
        for (const auto &[Name, uIndex] : IPv6.GetInterfaceIndexes())
        {
            const auto [V6Begin, V6End] = IPv6.GetInterfaces().equal_range(Name);
            if (V6Begin == V6End)
                continue;
            // The last address outside the link-local range, else the first.
            const clSocketAddrIPv6 *pIPv6 = &V6Begin->second;
            for (auto It = V6Begin; It != V6End; ++It)
                if (!It->second.AsString().BeginsWith("fe80"))
                    pIPv6 = &It->second;
            // lower_bound gives the first IPv4 address of the name or, when there is none, the
            // next greater name: looking up "b" among "a" and "c" lands on "c", which the key test
            // rejects.
            const auto V4 = IPv4.GetInterfaces().lower_bound(Name);
            if (V4 == IPv4.GetInterfaces().end() || !V4->first.Equals(Name))
                continue;
            // Operator [] creates the entry, so it comes after the tests: a skipped name leaves
            // none behind.
            clInterface &Entry = Interfaces[Name];
            Entry.ipv4.Copy(V4->second);
            Entry.ipv6.Copy(*pIPv6);
            Entry.index = uIndex;
        }
    }
    catch (const clException &e)
    {
        clRethrow<clXSocketAddr>("clSocketAddrDualStack::InitInterfaces(): ", e);
    }
}
