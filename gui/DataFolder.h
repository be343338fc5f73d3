// The program's data folder: "Tarvanel" in the user's data home
// ($XDG_DATA_HOME, else ~/.local/share).
#pragma once

#include "core/clString.h"

// The data folder's path ending in '/', created with its parents when
// missing; empty when it cannot be created (or the data home is unknown).
// Never throws but for clString's allocation failures.
clString locateDataFolder();
