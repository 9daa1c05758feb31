// SPDX-License-Identifier: GPL-2.0-or-later
// The settings record of NeroInit and the callbacks it names.
#include "Internal.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace quenda::rec {
namespace {

std::mutex g_mutex; // guards everything below
// The caller's record is kept by pointer and read on every CurrentSettings call, so it must stay
// valid until ClearSettings.
const NERO_SETTINGS *g_settings = nullptr;
bool g_initialised = false;

} // namespace

// malloc'd so the caller can release it with free. Returns null when allocation fails.
char *DupForCaller(const std::string &text)
{
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Copies the callbacks out under the lock so they can be called without holding g_mutex. Before
// SetSettings or after ClearSettings, every field keeps its default.
Settings CurrentSettings()
{
    std::lock_guard lock(g_mutex);
    Settings settings;
    if (const NERO_SETTINGS *record = g_settings) {
        settings.record = record;
        settings.idle = reinterpret_cast<NERO_IDLE_CALLBACK>(record->nstIdle.ncCallbackFunction);
        settings.idleData = record->nstIdle.ncUserData;
        settings.userDialog = reinterpret_cast<NERO_USER_DIALOG>(record->nstUserDialog.ncCallbackFunction);
        settings.userDialogData = record->nstUserDialog.ncUserData;
        settings.overburn = record->nstEnableOverburn != FALSE;
        settings.overburnBlocks = record->nstOverburnSize;
    }
    return settings;
}

bool Initialised()
{
    std::lock_guard lock(g_mutex);
    return g_initialised;
}

NeroUserDlgInOut AskUser(NeroUserDlgInOut type, void *data)
{
    Settings settings = CurrentSettings();
    if (!settings.userDialog)
        return DLG_RETURN_NOT_HANDLED;
    return settings.userDialog(settings.userDialogData, type, data);
}

// False when no idle callback is set.
bool IdleWantsStop()
{
    Settings settings = CurrentSettings();
    return settings.idle && settings.idle(settings.idleData) != FALSE;
}

// Without an idle callback, work runs on this thread. Otherwise a worker runs it while this thread
// calls the idle callback every 10 ms, ignoring its answer. The reference captures stay valid
// because of the join, and an exception from work is rethrown here.
void RunWhileIdle(const std::function<void()> &work)
{
    if (!CurrentSettings().idle) {
        work();
        return;
    }
    std::exception_ptr failure;
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        finished.set_value();
    });
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        IdleWantsStop();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Fails on a second call without ClearSettings in between, leaving the first record in place.
bool SetSettings(const NERO_SETTINGS *settings)
{
    std::lock_guard lock(g_mutex);
    if (g_initialised)
        return false;
    g_settings = settings;
    g_initialised = true;
    return true;
}

bool ClearSettings()
{
    std::lock_guard lock(g_mutex);
    if (!g_initialised)
        return false;
    g_initialised = false;
    g_settings = nullptr;
    return true;
}

} // namespace quenda::rec
