// SPDX-License-Identifier: GPL-2.0-or-later
#include "Log.h"

#include <ctime>
#include <deque>
#include <mutex>

namespace quenda::rec::Log {
namespace {

// Enough for several burns' worth of lines; the oldest go first.
constexpr size_t kMaxLines = 5000;

std::mutex g_mutex;
std::deque<std::string> g_lines;
std::string g_lastError;

std::string Stamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &local);
    return buffer;
}

const char *Prefix(NERO_TEXT_TYPE type)
{
    switch (type) {
    case NERO_TEXT_STOP:
        return "Fehler: ";
    case NERO_TEXT_EXCLAMATION:
        return "Warnung: ";
    default:
        return "";
    }
}

} // namespace

void Add(NERO_TEXT_TYPE type, const std::string &text)
{
    std::lock_guard lock(g_mutex);
    g_lines.push_back(Stamp() + "  " + Prefix(type) + text);
    while (g_lines.size() > kMaxLines)
        g_lines.pop_front();
    if (type == NERO_TEXT_STOP)
        g_lastError = text;
}

void Info(const std::string &text)
{
    Add(NERO_TEXT_INFO, text);
}

void Warning(const std::string &text)
{
    Add(NERO_TEXT_EXCLAMATION, text);
}

void Error(const std::string &text)
{
    Add(NERO_TEXT_STOP, text);
}

std::string Text()
{
    std::lock_guard lock(g_mutex);
    std::string all;
    for (const std::string &line : g_lines) {
        all += line;
        all += '\n';
    }
    return all;
}

std::string LastError()
{
    std::lock_guard lock(g_mutex);
    return g_lastError;
}

void Clear()
{
    std::lock_guard lock(g_mutex);
    g_lines.clear();
    g_lastError.clear();
}

} // namespace quenda::rec::Log
