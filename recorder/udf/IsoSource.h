// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// This library's files never include libburn.h, so libisofs supplies struct burn_source.
// clang-format off
#ifndef LIBISOFS_WITHOUT_LIBBURN
#define LIBISOFS_WITHOUT_LIBBURN 1
#endif
#include <cstdint>
#include <sys/types.h>
#include <libisofs/libisofs.h>
// clang-format on

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace quenda::rec::udf {

// The first failure seen while libisofs's writer thread read the source files. libisofs
// would carry on with zeros, so the image stream checks this before handing out data.
class SourceFailure
{
public:
    void set(const std::string &message);
    bool failed() const { return m_failed; }
    std::string message() const;

private:
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_mutex;
    std::string m_message;
};

// A libisofs stream over a local file that insists on the snapshot's size; each gets its own
// inode number, so libisofs stores every file separately. The stream belongs to libisofs.
IsoStream *newSourceStream(const std::string &path, uint64_t size, ino_t inode, std::shared_ptr<SourceFailure> failure);

} // namespace quenda::rec::udf
