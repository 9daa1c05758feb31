// SPDX-License-Identifier: GPL-2.0-or-later
// A file written beside its target and put in the target's place at the end, that cannot outlive
// the process writing it.
#pragma once

#include <string>

namespace quenda::rec {

// The folder a path names its file in ("." for a bare name, "/" for one in the root).
std::string FolderOf(const std::string &path);

class TempFile
{
public:
    TempFile() = default;
    ~TempFile() { Discard(); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    // Opens a new empty file in target's folder; false with a German reason in *error. Leftovers
    // of writers that have died in that folder are removed first.
    bool Create(const std::string &target, std::string *error);
    int Fd() const { return m_fd; }
    // Syncs the file and puts it in the target's place (replacing what was there); false with
    // the errno of the failing step, the temporary file gone.
    bool Commit(const std::string &target);
    // Closes and removes the file; the target stays as it was.
    void Discard();

    // Removes the temporary files in folder whose writers have died (no lock held on them any
    // more); returns how many.
    static int RemoveStale(const std::string &folder);

private:
    int m_fd = -1;
    std::string m_name; // empty while the file has no name
};

} // namespace quenda::rec
