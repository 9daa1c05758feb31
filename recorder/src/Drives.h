// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "Internal.h"

#include <string>
#include <vector>

namespace quenda::rec {

// Virtual recorders: regular files used as rewritable discs. They are configured in
//  - the environment variable QUENDA_VIRTUAL_RECORDERS: entries separated by ';' or newlines,
//  - the file virtual-recorders.conf beside libNeroAPI.so: one entry per line, '#' starts a
//    comment line;
// both are read, the environment first. An entry is
//     Name=/absolute/path/to/file[,cd|dvd]
// "cd" makes a CD-RW of 700 MB (359,847 blocks), "dvd" (the default) a DVD+RW of 4.7 GB
// (2,295,104 blocks). The recorder is listed while its file exists (an empty file is a blank
// disc); removing the file takes the recorder away, creating it brings it back. Names are cut
// to 63 bytes; an entry whose path is not absolute is ignored with a log line.
std::vector<Recorder> ConfiguredVirtualRecorders();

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
// True when the virtual disc file holds anything a reader might take for a file system.
bool VirtualHasData(const Recorder &recorder);

} // namespace quenda::rec
