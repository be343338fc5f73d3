// The back-ends the output factory does not build in itself, registered once
// for the process: "asio" (clASIOEngine) and "network", "network6"
// (clNetEngine), each made from its settings element; all of them capture too.
#pragma once

void RegisterEngineBackends();
