// The machine's network interfaces: each interface with its first address of
// a family, and the interface index of every name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// One interface as listed for a family: its name and the raw socket address
// of its first address (iFamily 0 and no bytes when it has none).
struct AdapterAddress
{
    std::string strName;
    int iFamily = 0;
    std::vector<unsigned char> Addr;
};

struct InterfaceIndex
{
    uint32_t uIndex = 0;
    std::string strName;
};

// Where interface lists come from: the system, or a stand-in of a test.
// Both functions return 0 or the errno value of the failed call.
class InterfaceSource
{
public:
    virtual ~InterfaceSource() = default;
    // Every interface in the system's order, with its first address of
    // iFamily.
    virtual int ListAdapters(int iFamily, std::vector<AdapterAddress> &Adapters) = 0;
    // Every interface index with its name, gaps in the numbering included.
    virtual int ListIndexes(std::vector<InterfaceIndex> &Indexes) = 0;
};

// The system's interfaces (getifaddrs, if_nameindex).
InterfaceSource &SystemInterfaces();

}  // namespace platform
