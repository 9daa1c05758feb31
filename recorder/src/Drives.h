// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "Internal.h"

#include <optional>
#include <string>
#include <vector>

namespace quenda::rec {

// Virtual recorders: regular files used as discs in a drive. They are configured in
//  - the environment variable QUENDA_VIRTUAL_RECORDERS: entries separated by ';' or newlines,
//  - the file virtual-recorders.conf beside libNeroAPI.so: one entry per line, '#' starts a
//    comment line;
// both are read, the environment first. An entry is
//     Name=/absolute/path/to/file[,kind][,speed]
// with kind one of "cd" or "cd-rw" (CD-RW, 700 MB, 359,847 blocks), "dvd" or "dvd+rw" (the
// default; DVD+RW, 4.7 GB, 2,295,104 blocks), "cd-r" (CD-R, write-once, 359,847 blocks) and
// "dvd-r" (DVD-R, write-once, 2,298,496 blocks), and speed like "4x": the writes keep to that
// multiple of the medium's base speed, as a drive's would (Recorder::PaceBytesPerSecond). The
// recorder is listed while its file exists (an empty file is a blank disc); removing the file
// takes the recorder away, creating it brings it back. Names are cut to 63 bytes; an entry whose
// path is not absolute or whose kind or speed is unknown is ignored with a log line.
std::vector<Recorder> ConfiguredVirtualRecorders();

// The drive around a virtual disc, kept in "<file>.state" beside it: lines key=value, '#'
// starts a comment line. Without the file (or a key) the tray is closed with the disc in it.
//     tray=open|closed
//     disc=none|loaded|reading     (reading: the drive is still reading the disc it was given)
//     finalized=no|yes             (write-once kinds: the disc was closed and takes no more)
//     writing=BLOCK PID START      (write-once kinds: a write from BLOCK by that process runs)
// Tests and users edit it; ejecting opens the tray, loading closes it; a burn that closes a
// write-once disc sets finalized=yes, erasing a rewritable disc sets it back to no.
struct VirtualState
{
    enum class Disc
    {
        None,
        Loaded,
        Reading
    };
    bool trayOpen = false;
    Disc disc = Disc::Loaded;
    bool finalized = false;
    // A write on a write-once kind that has begun and not ended: the first block it may change
    // and the writing process (its id and start time, which tell it from a later one).
    struct Write
    {
        uint32_t fromBlock = 0;
        long pid = 0;
        unsigned long long started = 0;
    };
    std::optional<Write> writing;
};
std::string VirtualStatePath(const Recorder &recorder);
VirtualState ReadVirtualState(const Recorder &recorder);
bool WriteVirtualState(const Recorder &recorder, const VirtualState &state, std::string *error);

// Every recorder in the order NeroGetAvailableDrivesEx lists them: real drives, virtual
// recorders whose file exists, then the image recorder.
std::vector<Recorder> CurrentRecorders();

// A text that changes whenever a recorder appears or goes.
std::string RecorderSignature(const std::vector<Recorder> &recorders);

NERO_DRIVESTATUS_RESULT DriveStatus(const Recorder &recorder);
// Why the recorder can never become ready for writing, whatever disc goes in (a disc file or a
// device the user may not write); empty when waiting may help.
std::string LastingWriteProblem(const Recorder &recorder);

// Fills one drive-list entry; media selects the speeds reported (DVD bits: DVD speeds).
void FillDeviceInfo(const Recorder &recorder, NERO_MEDIA_TYPE media, NERO_SCSI_DEVICE_INFO *info);

// Erases a virtual disc: quick makes it blank to every reader, entire also drops the data.
bool EraseVirtual(const Recorder &recorder, bool quick, std::string *error);

// Where a write-once virtual disc holds what a write left whose process died before it ended
// (killed during a burn): the first block of that area, which counts as written as on a real
// disc. Nothing while the writer lives, without such a write, or when it wrote nothing.
std::optional<uint32_t> CutOffWrite(const Recorder &recorder, const VirtualState &state);

// Marks a write on a write-once virtual disc in its state file from Begin until End (or the end
// of the object); only a writer killed meanwhile leaves the mark behind.
class VirtualWriteMark
{
public:
    VirtualWriteMark() = default;
    VirtualWriteMark(const VirtualWriteMark &) = delete;
    VirtualWriteMark &operator=(const VirtualWriteMark &) = delete;
    ~VirtualWriteMark() { End(); }
    bool Begin(const Recorder &recorder, std::string *error);
    void End();

private:
    const Recorder *m_recorder = nullptr;
};

} // namespace quenda::rec
