// clAudioEngineFactory: makes a back-end from its type name. It knows
// "null" (output only) and "wasapi" (output and input) itself; the engine,
// which links every back-end, registers "asio", "network" and "network6".
// Any thread may call it.
#pragma once

#include "core/clString.h"
#include "output/clAudioEngine.h"

#include <functional>
#include <memory>

class clAudioEngineFactory
{
public:
    // Makes a back-end from its settings element (null: none).
    using Maker = std::function<std::unique_ptr<clAudioEngine>(const clXmlElement *pSettingsElement)>;

    // A new, uninitialised back-end of type strType (names compared exactly)
    // built with pSettingsElement (not kept; null: none); null when the type
    // is unknown or, with bInput, cannot capture. A maker's exception reaches
    // the caller.
    static std::unique_ptr<clAudioEngine> Create(const clString &strType, bool bInput,
                                                 const clXmlElement *pSettingsElement = nullptr);
    // Adds or replaces the maker of strType; bCapture: it also serves input.
    static void Register(const clString &strType, bool bCapture, Maker fnMake);
    // Removes a registered maker (a built-in type returns to its own).
    static void Unregister(const clString &strType);
};
