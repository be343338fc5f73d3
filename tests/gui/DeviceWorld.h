// The devices the GUI test program's back-ends find, set up once for the
// whole program (the settings dialog builds the WASAPI and ASIO back-ends
// without a settings element, so they must find these): simulated WASAPI
// endpoints, fake ASIO drivers, and Ondrel back-ends whose discovery stays
// on 127.0.0.1 and ::1. An Ondrel back-end made without an element searches
// with the port and key of the adapter a test names (useAdapterPort), which
// the defaults could not reach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/SimulatedEndpoints.h"
#include "system/clXmlElement.h"

namespace deviceworld
{

// One Ondrel back-end made by the factory: its type and the element it got.
struct clNetMade
{
    std::string strType;
    const clXmlElement *pElement;
};

// The render endpoints ("{r1}" Headphones, "{r2}" Speakers, "{r3}"
// "Lautsprecher Küche", enumerated in the order r2, r3, r1) and the capture
// endpoints ("{c1}" Microphone, "{c2}" Line In).
platform::audio::SimulatedEndpoints &endpoints();
// Replaces the installed ASIO drivers with fresh fake drivers of these
// names, in this order; the default set is {"Zeta ASIO", "Alpha ASIO"}.
void installAsioDrivers(const std::vector<std::string> &vecNames);
// Ondrel back-ends made without an element search at usPort with the test
// key from now on (0: the default port, no key).
void useAdapterPort(uint16_t usPort);
// Back to the program's devices after a test changed them: the endpoints,
// the default ASIO drivers and the loopback Ondrel back-ends.
void restore();
// The Ondrel back-ends made since the last call, which empties the record.
std::vector<clNetMade> takeNetMade();

}  // namespace deviceworld
