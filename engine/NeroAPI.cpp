// SPDX-License-Identifier: GPL-2.0-or-later
#include "NeroAPI.h"

#include "Registry.h"

#include <QByteArray>
#include <QDir>
#include <dlfcn.h>

namespace quenda::engine {

namespace {

// Process-wide record of the loaded library: a non-null handle means the table is bound, and done
// means NeroDone was called for this load.
struct BindingState
{
    void *handle = nullptr;
    bool loadedHere = false;
    bool done = false;

    ~BindingState()
    {
        // At process end the library goes once more if this module loaded it.
        if (handle && loadedHere)
            dlclose(handle);
    }
};

// A function-local static, built on first use and destroyed at process exit, which runs the
// destructor above.
BindingState &State()
{
    static BindingState state;
    return state;
}

[[noreturn]] void RaiseSymbolNotFound()
{
    char message[256];
    std::snprintf(message, sizeof message, "Symbol not found in %s", NEROAPI_LIBRARY_FILE_NAME);
    throw ESymbolNotFound(message);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// For every function in NEROAPI_FUNCTIONS this defines Missing_<name> with the same signature; it
// ignores its parameters and throws ESymbolNotFound.
#define QUENDA_MISSING_STUB(ret, name, params)                                                                         \
    ret Missing_##name params                                                                                          \
    {                                                                                                                  \
        RaiseSymbolNotFound();                                                                                         \
    }
NEROAPI_FUNCTIONS(QUENDA_MISSING_STUB)
#undef QUENDA_MISSING_STUB
#pragma GCC diagnostic pop

void BindAll(void *handle)
{
    NeroApiTable &table = g_NeroApi;
// Each slot gets the exported symbol cast to its exact pointer type, or else its stub, so after a
// load a call to an absent function throws instead of jumping through a bad pointer.
#define QUENDA_BIND(ret, name, params)                                                                                 \
    if (void *symbol = dlsym(handle, #name))                                                                           \
        table.name = reinterpret_cast<ret(*) params>(symbol);                                                          \
    else                                                                                                               \
        table.name = &Missing_##name;
    NEROAPI_FUNCTIONS(QUENDA_BIND)
#undef QUENDA_BIND
}

// Appends the folder to PATH with a ':' separator; an empty PATH becomes just the folder.
void AppendToPath(const QString &folder)
{
    QByteArray path = qgetenv("PATH");
    if (!path.isEmpty())
        path += ':';
    path += QFile::encodeName(folder);
    qputenv("PATH", path);
}

} // namespace

QString ReadLibraryFolder()
{
    return platform::ReadRegistryString(QString::fromLatin1(kNeroApiRegistryKey),
                                        QString::fromLatin1(kNeroApiRegistryValue));
}

bool ConnectLibrary()
{
    BindingState &state = State();
    // Connecting again while loaded does nothing and succeeds.
    if (state.handle)
        return true;

    const QString folder = ReadLibraryFolder();
    if (folder.isEmpty())
        return false; // no other place is tried

    AppendToPath(folder);

    // Joins folder and file name with exactly one '/': "/opt/lib" and "/opt/lib/" both give
    // "/opt/lib/" plus the file name.
    QString file = folder;
    if (!file.endsWith(QLatin1Char('/')))
        file += QLatin1Char('/');
    file += QString::fromLatin1(NEROAPI_LIBRARY_FILE_NAME);
    // RTLD_NOW resolves the library's symbols at load time, so unresolvable ones fail here rather
    // than at a later call; RTLD_LOCAL keeps its symbols out of the global namespace.
    void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    state.handle = handle;
    state.loadedHere = true;

    BindAll(handle);
    // A fresh load may have NeroDone called once again.
    state.done = false;

    // A nonzero answer from the version check keeps the library; zero unloads it.
    if (g_NeroApi.NeroSetExpectedAPIVersionEx(NEROAPI_VERSION_MAJOR, NEROAPI_VERSION_MINOR, NEROAPI_VERSION_RELEASE,
                                              NEROAPI_VERSION_BUILD, nullptr) != 0)
        return true;
    // A library of another version is not kept: a later connect must not take it for usable.
    UnloadLibrary();
    return false;
}

void CallNeroDoneOnce()
{
    BindingState &state = State();
    // Does nothing when no library is loaded or NeroDone was already called for this load.
    if (!state.handle || state.done)
        return;
    state.done = true;
    g_NeroApi.NeroDone();
}

bool UnloadLibrary()
{
    BindingState &state = State();
    if (!state.handle)
        return true;
    // If the loader refuses, handle and table stay as they were, so the library is still reported
    // loaded and its calls still work.
    if (dlclose(state.handle) != 0)
        return false;
    state.handle = nullptr;
    state.loadedHere = false;
    // The table is replaced with a default-constructed one, dropping the bound pointers and stubs.
    g_NeroApi = NeroApiTable{};
    return true;
}

void DisconnectLibrary()
{
    // NeroDone must run while the library is still mapped, so it comes before the unload.
    CallNeroDoneOnce();
    UnloadLibrary();
}

bool IsLibraryLoaded()
{
    return State().handle != nullptr;
}

bool IsLibraryDone()
{
    return State().done;
}

} // namespace quenda::engine
