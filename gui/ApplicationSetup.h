// The application's identity and its compiled-in resources, set up by the
// process entry (and by the GUI tests) before any window is built.
#pragma once

// Organisation and application names of the Qt application and of every Qt
// settings store of the program.
inline constexpr const char *cpOrganisationName = "Calderwyn";
inline constexpr const char *cpApplicationName = "Tarvanel 4 Vantor";

// Registers the pictures and the icon compiled into the program; call once,
// before anything loads a ":/" path.
void registerResources();

// Sets the organisation domain and name and the application name and version
// on the Qt application (the application object must exist).
void setApplicationIdentity();
