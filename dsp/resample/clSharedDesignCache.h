// clSharedDesignCache: a process-wide map from a design's key text (the XML
// declaration and one element, clXmlElement::ToString) to the one design
// built for it. Every lookup, and the building of a missing design, runs
// under the DSP library mutex, so a key is built once; the designs belong to
// the cache and are never destroyed, callers only read them.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "core/clString.h"
#include "dsp/resample/clPolyphaseDesign.h"
#include "system/clXmlElement.h"

class clSharedDesignCache
{
public:
    using Builder = std::function<std::unique_ptr<clPolyphaseDesign>()>;

    // The design stored under Key's text; on a miss fnBuild makes and
    // initialises it and the cache keeps it. Never null. Starts the DSP
    // library when needed (std::runtime_error "...: dsp_init()"). What
    // fnBuild throws passes through: nothing is stored, the lock is free.
    clPolyphaseDesign *Get(const clXmlElement &Key, const Builder &fnBuild);

private:
    std::map<clString, clPolyphaseDesign *> mapDesigns;
};
