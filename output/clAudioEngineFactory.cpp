/*
 * Turns a back-end type name into a new back-end by looking up a maker function and calling it.
 * Lookups go through one registry with two maps: the built-in makers, filled by its constructor
 * and not changed afterwards, and the registered ones, which win when a name is in both. The
 * registry's mutex covers the map access alone, and the maker runs later on a copy of the entry.
 */
#include "output/clAudioEngineFactory.h"

#include "core/clMutex.h"
#include "output/clNullEngine.h"
#include "output/endpoint/clWinEngine.h"

#include <map>
#include <string>

namespace
{

struct clEntry
{
    bool bCapture;
    clAudioEngineFactory::Maker fnMake;
};

// The registered types over the built-in ones.
class clRegistry
{
public:
    clRegistry()
    {
        mapBuiltIn["null"] = {false, [](const clXmlElement *pSettings) {
                                  return std::unique_ptr<clAudioEngine>(new clNullEngine(pSettings));
                              }};
        mapBuiltIn["wasapi"] = {true, [](const clXmlElement *pSettings) {
                                    return std::unique_ptr<clAudioEngine>(pSettings != nullptr ? new clWinEngine(pSettings)
                                                                                               : new clWinEngine);
                                }};
    }

    bool Find(const std::string &strType, clEntry &Found)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        auto It = mapRegistered.find(strType);
        if (It == mapRegistered.end())
        {
            It = mapBuiltIn.find(strType);
            if (It == mapBuiltIn.end())
                return false;
        }
        // Copied while the lock is held, so the caller's entry stays usable when another thread
        // replaces or removes the registered one.
        Found = It->second;
        return true;
    }
    void Set(const std::string &strType, clEntry Entry)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        mapRegistered[strType] = std::move(Entry);
    }
    void Remove(const std::string &strType)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        mapRegistered.erase(strType);
    }

private:
    clMutex Mutex;
    std::map<std::string, clEntry> mapBuiltIn;
    std::map<std::string, clEntry> mapRegistered;
};

clRegistry &Registry()
{
    // Built on the first call, which C++ makes thread-safe, so a registration during static
    // initialisation elsewhere still finds a complete registry.
    static clRegistry TheRegistry;
    return TheRegistry;
}

}  // namespace

std::unique_ptr<clAudioEngine> clAudioEngineFactory::Create(const clString &strType, bool bInput,
                                                            const clXmlElement *pSettingsElement)
{
    clEntry Entry;
    // A capture request for "null" ends here, as its entry has bCapture false.
    if (!Registry().Find(strType.c_str(), Entry) || (bInput && !Entry.bCapture))
        return nullptr;
    // The lock is already released, so a slow maker holds up no other lookup.
    return Entry.fnMake(pSettingsElement);
}

void clAudioEngineFactory::Register(const clString &strType, bool bCapture, Maker fnMake)
{
    Registry().Set(strType.c_str(), {bCapture, std::move(fnMake)});
}

void clAudioEngineFactory::Unregister(const clString &strType)
{
    Registry().Remove(strType.c_str());
}
