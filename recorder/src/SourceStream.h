// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "TrackTree.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

struct iso_stream; // libisofs's IsoStream

namespace quenda::rec {

// The first source file that could not be read as the snapshot describes it, noted in
// libisofs's writer thread and read by whoever hands out the image.
class SourceProblem
{
public:
    void Set(const std::string &message);
    bool Failed() const { return failed_; }
    std::string Message() const;

private:
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    std::string message_;
};

// A libisofs stream over a local file of the snapshot. libisofs asks for 2 KiB at a time; the
// stream reads the file in large blocks. The file must still have the snapshot's size: one that
// is gone, shorter or longer is a problem naming it, never zeros in the image. Files with the
// same device and inode are one stream to libisofs, so their data is stored once. The returned
// stream holds one reference, which the caller hands to libisofs.
iso_stream *NewSourceStream(const TrackNode &file, std::shared_ptr<SourceProblem> problem);

} // namespace quenda::rec
