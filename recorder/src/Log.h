// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "NeroAPI.h"

#include <string>
#include <utility>
#include <vector>

namespace quenda::rec {

// The library's German log: what NeroGetErrorLog hands out. Every operation writes what it
// did and, on failure, what went wrong and why. Safe to call from any thread.
namespace Log {
void Info(const std::string &text);
void Warning(const std::string &text);
void Error(const std::string &text); // also becomes the last error
void Add(NERO_TEXT_TYPE type, const std::string &text);
std::string Text();
std::string LastError();
void Clear();

// Lines that also belong in the burning caller's own log (its add-log-line callback). Code deep
// in the burnlib layer runs with its lock held and must not call back; it notes the line here,
// and the burn hands the notes on from its next callback. Without a Collector on the thread,
// Note() only logs.
void Note(NERO_TEXT_TYPE type, const std::string &text);
std::vector<std::pair<NERO_TEXT_TYPE, std::string>> TakeNotes();

class Collector
{
public:
    Collector();
    ~Collector();
    Collector(const Collector &) = delete;
    Collector &operator=(const Collector &) = delete;

private:
    bool m_outer = false;
};

// German causes for log lines, in place of the system's and libisofs' English texts.
std::string ErrnoText(int error);
// Why a source that exists cannot be read as a file: "\"path\" ist keine normale Datei, sondern
// ein Gerät." and the like for a folder, a device, a pipe or a socket.
std::string NotRegularText(const std::string &path, unsigned int mode);
// A libisofs result code (negative return value of its functions).
std::string IsoErrorText(int code);
// A message libisofs queued (its code and English text) as a German sentence; names and
// numbers it carries are kept.
std::string IsoMessageText(int code, const std::string &text);
} // namespace Log

} // namespace quenda::rec
