// Helpers shared by the XML tests.
#pragma once

#include <functional>
#include <string>

#include "system/clXmlElement.h"

// The text of the clXXml that fn throws, or "(nothing thrown)".
inline std::string MessageOf(const std::function<void()> &fn)
{
    try
    {
        fn();
    }
    catch (const clXXml &e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}
