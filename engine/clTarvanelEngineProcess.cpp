// Matrix process strings.
#include <memory>

#include "engine/clTarvanelEngine.h"
#include "engine/matrix/clMatrixPluginIIR.h"
#include "engine/matrix/clMatrixPluginRIAA.h"

// Sorts the comma-separated items of one pipeline's process string: filter items become plug-ins
// built for uBaseRate, .txt files are loaded as filters, and .wav names are collected in
// vecImpulses for the caller. Unknown items and filter files that fail to load are logged and
// passed over, while a clException ends the parsing, leaving what was already added in place.
void clTarvanelEngine::ParseProcess(uint32_t uPipeline, const clString &strProcess, std::vector<clString> &vecImpulses)
{
    Log.Add(' ', (clString("Initializing processing for matrix pipeline ") + clString(uPipeline)).c_str());
    std::vector<std::shared_ptr<clMatrixPlugin>> &List = ProcessList[uPipeline];
    try
    {
        for (const clString &strItem : clString(strProcess).Split(","))
        {
            const clString strQuoted = clString("\"") + strItem + "\"";
            // Prefixes are tested before file endings, so an item such as "iir:x.txt" becomes an
            // IIR plug-in and is not opened as a filter file. List order follows the order in the
            // string.
            if (strItem.BeginsWith("iir:"))
                List.push_back(std::make_shared<clMatrixPluginIIR>(uBaseRate, strItem));
            else if (strItem.BeginsWith("riaa"))
                List.push_back(std::make_shared<clMatrixPluginRIAA>(uBaseRate, strItem));
            else if (strItem.CaseEndsWith(".txt"))
            {
                if (clMatrixPluginIIR::LoadFilters(*this, uPipeline, strItem))
                    Log.Add(' ', (clString("Loaded filters from ") + strQuoted + " for channel " + clString(uPipeline)).c_str());
                else
                    Log.Add('#', (clString("Failed to load filters from ") + strQuoted).c_str());
            }
            else if (strItem.CaseEndsWith(".wav"))
                vecImpulses.push_back(strItem);
            else
                Log.Add('#', (clString("Unrecognized process item ") + strQuoted).c_str());
        }
    }
    catch (const clException &X)
    {
        Log.Add('#', (clString("Parsing matrix process string: \"") + strProcess + "\" failed").c_str());
        clRethrow<clXTarvanelEngine>("clTarvanelEngine::ParseProcess(): ", X);
    }
}
