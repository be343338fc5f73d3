/*
 * Logs the creation of a plug-in and turns its spec into the parameter map that subclasses query.
 * Parsing happens in the base constructor, so the map is complete before a subclass's constructor
 * body runs and stays unchanged afterwards.
 */
#include "engine/matrix/clMatrixPlugin.h"

#include "system/clLogFile.h"

clMatrixPlugin::clMatrixPlugin(uint32_t uSampleRate, const clString &strSpec)
{
    clString strLine("\tInitializing plugin \"");
    strLine += strSpec.IsEmpty() ? clString("convolution") : strSpec;
    strLine += "\" for sampling rate ";
    strLine += clString(uSampleRate);
    Log.Add(' ', strLine.c_str());
    ParseSpec(strSpec);
}

clMatrixPlugin::clMatrixPlugin() = default;

clMatrixPlugin::~clMatrixPlugin() = default;

int clMatrixPlugin::GetOffloadCount()
{
    return 0;
}

const clString *clMatrixPlugin::FindParameter(const char *cpKey) const
{
    // The returned pointer refers into the map, so it must not outlive the plug-in.
    const auto It = mapParameters.find(clString(cpKey));
    return It == mapParameters.end() ? nullptr : &It->second;
}

void clMatrixPlugin::ParseSpec(const clString &strSpec)
{
    const int32_t iColon = strSpec.Find(':');
    // A missing or leading ':' or one with nothing behind it, as in "iir:", leaves the map empty.
    if (iColon <= 0 || static_cast<uint64_t>(iColon) + 1 >= strSpec.GetLength())
        return;
    for (clString &strPiece : strSpec.SubString(static_cast<uint32_t>(iColon) + 1).Split(";"))
    {
        std::vector<clString> vecParts = strPiece.Split("=");
        if (vecParts.size() == 1)
            mapParameters[vecParts[0]] = clString();
        else if (vecParts.size() == 2)
            mapParameters[vecParts[0]] = vecParts[1];
    }
}
