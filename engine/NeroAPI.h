// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "NeroAPITable.h"

#include <QString>
#include <stdexcept>

namespace quenda::engine {

// Raised by the stand-in of a function the loaded library does not export, when it is called.
class ESymbolNotFound : public std::runtime_error
{
public:
    explicit ESymbolNotFound(const std::string &message) : std::runtime_error(message) {}
};

inline constexpr const char *kNeroApiRegistryKey = "SOFTWARE\\Ahead\\Shared";
inline constexpr const char *kNeroApiRegistryValue = "NeroAPI";

// The library's folder as the registry names it ("" when it does not).
QString ReadLibraryFolder();

// Locates, loads and binds the recording library and checks its version. Returns true at
// once while a library is loaded.
bool ConnectLibrary();
// Ends the library (NeroDone at most once per load) and unloads it.
void DisconnectLibrary();

// Binding state, for the engine and tests.
bool IsLibraryLoaded();
bool IsLibraryDone();
// Marks NeroDone as called (the engine's shutdown calls it itself, once).
void CallNeroDoneOnce();
// Unloads the library; false when the loader refused (the handle is then kept).
bool UnloadLibrary();

} // namespace quenda::engine
