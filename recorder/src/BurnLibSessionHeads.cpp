// SPDX-License-Identifier: GPL-2.0-or-later
// The chain of ISO 9660 session headers libisoburn follows on media without a table of
// contents, followed here first with the same reads and the same arithmetic, so that a chain
// that never ends (a header whose size does not move on) is found before libisoburn loops on it.
#include "Burnia.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace quenda::rec::burnlib {

using namespace ::burn; // libburn's C interface, which C++ sees inside this namespace
namespace {

constexpr int kHeadBlocks = 32;              // where the first appended session's header lies
constexpr int kAlignment = 32;               // sessions start on these boundaries
constexpr int kMaxSessionsFollowed = 100000; // more than a disc can hold

// libisoburn's sums are C ints; a crafted size wraps them, and so must ours.
int Wrap(int64_t value)
{
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// What libisoburn asks of the drive once per header; it does not change during the walk.
struct Readable
{
    bool headsReadable = false; // libisoburn reads no headers otherwise
    int blocks = -1;            // -1: unknown
};

Readable ReadableOf(burn_drive *drive)
{
    Readable readable;
    const int role = burn_drive_get_drive_role(drive);
    if (burn_get_read_capacity(drive, &readable.blocks, 0) <= 0) {
        // A block device whose size libburn cannot tell is read anyway.
        readable.blocks = role == 2 || role == 4 ? 0x7ffffff0 : -1;
    }
    readable.headsReadable =
        role != 3 && role != 5 && readable.blocks >= 0 && off_t(readable.blocks) * 2048 >= off_t(36 * 1024);
    return readable;
}

// 0: no header at lba; 1: a primary volume descriptor at lba + 16; 2: (firstHalf) at lba.
int ReadHead(burn_drive *drive, const Readable &readable, int lba, int *blocks, bool firstHalf)
{
    if (!readable.headsReadable)
        return 0;
    std::vector<char> buffer(64 * 1024, 0);
    off_t count = 0;
    const off_t bytes = std::min<off_t>(off_t(readable.blocks) * 2048, off_t(buffer.size()));
    if (burn_read_data(drive, off_t(lba) * 2048, buffer.data(), bytes, &count, 2) <= 0)
        return 0;
    auto parse = [blocks](const char *data) {
        if (data[0] != 1 || std::memcmp(data + 1, "CD001", 5) != 0)
            return false;
        const auto *b = reinterpret_cast<const uint8_t *>(data + 80);
        *blocks = Wrap(int64_t(b[0]) | int64_t(b[1]) << 8 | int64_t(b[2]) << 16 | int64_t(b[3]) << 24);
        return true;
    };
    if (firstHalf && parse(buffer.data()))
        return 2;
    return parse(buffer.data() + 32 * 1024) ? 1 : 0;
}

} // namespace

bool MayEmulateSessions(burn_drive *drive)
{
    burn_multi_caps *caps = nullptr;
    const int ret = burn_disc_get_multi_caps(drive, BURN_WRITE_NONE, &caps, 0);
    const bool readOnly = ret == 0;
    const bool randomAccess = caps && (caps->start_adr || burn_drive_get_drive_role(drive) == 4);
    if (caps)
        burn_disc_free_multi_caps(&caps);
    if (ret < 0)
        return false;
    return (randomAccess && !readOnly) || (readOnly && burn_disc_get_status(drive) != BURN_DISC_EMPTY);
}

bool SessionHeadersEnd(burn_drive *drive)
{
    const Readable readable = ReadableOf(drive);
    int imageSize = 0;
    if (ReadHead(drive, readable, 0, &imageSize, false) <= 0)
        return true;
    int lba = kHeadBlocks;
    bool probeEarlier = false;
    std::set<std::pair<int, bool>> seen;
    for (int steps = 0; lba < imageSize; ++steps) {
        // The walk depends on nothing but these two: meeting them again means it never ends.
        if (steps >= kMaxSessionsFollowed || !seen.insert({lba, probeEarlier}).second)
            return false;
        int blocks = 0;
        const int found = ReadHead(drive, readable, lba, &blocks, probeEarlier);
        probeEarlier = false;
        if (found <= 0)
            return true;
        if (found == 2)
            lba = Wrap(int64_t(lba) - 16);
        if (readable.blocks >= 0 && Wrap(int64_t(lba) + blocks) > readable.blocks)
            blocks = Wrap(int64_t(readable.blocks) - lba);
        lba = Wrap(int64_t(lba) + blocks);
        // C's %, whose sign follows a (wrapped, negative) lba, as there.
        int growisofsNext = lba; // growisofs aligns to 16
        if (growisofsNext % 16 != 0)
            growisofsNext = Wrap(int64_t(growisofsNext) + 16 - growisofsNext % 16);
        if (lba % kAlignment != 0)
            lba = Wrap(int64_t(lba) + kAlignment - lba % kAlignment);
        if (Wrap(int64_t(lba) - growisofsNext) == 16)
            probeEarlier = true;
    }
    return true;
}

} // namespace quenda::rec::burnlib
