// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "Internal.h"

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

// Fills one drive-list entry; media selects the speeds reported (DVD bits: DVD speeds).
void FillDeviceInfo(const Recorder &recorder, NERO_MEDIA_TYPE media, NERO_SCSI_DEVICE_INFO *info);

// Erases a virtual disc: quick makes it blank to every reader, entire also drops the data.
bool EraseVirtual(const Recorder &recorder, bool quick, std::string *error);

} // namespace quenda::rec
