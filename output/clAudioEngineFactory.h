// clAudioEngineFactory: makes a back-end from its type name. It knows
// "null" (output only) and "wasapi" (output and input) itself; back-ends
// built in libraries above this one register their makers here: "asio"
// (tv_output_asio) and "network", "network6" (the Ondrel client, tv_ondrel).
// Any thread may call it.
#pragma once

#include "core/clString.h"
#include "output/clAudioEngine.h"

#include <functional>
#include <memory>

class clAudioEngineFactory
{
public:
    using Maker = std::function<std::unique_ptr<clAudioEngine>()>;

    // A new, uninitialised back-end of type strType (names compared exactly);
    // null when the type is unknown or, with bInput, cannot capture. A maker's
    // exception reaches the caller.
    static std::unique_ptr<clAudioEngine> Create(const clString &strType, bool bInput);
    // Adds or replaces the maker of strType; bCapture: it also serves input.
    static void Register(const clString &strType, bool bCapture, Maker fnMake);
    // Removes a registered maker (a built-in type returns to its own).
    static void Unregister(const clString &strType);
};
