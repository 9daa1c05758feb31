// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Library-wide state and the objects behind the C handles. Nothing here includes libburn.

#include "NeroAPI.h"
#include "TrackTree.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenda::rec {

enum class RecorderKind
{
    Image,   // writes the compilation or image into a file
    Virtual, // a regular file used as a disc in a drive (state beside it, see Drives.h)
    Real     // an optical drive reached through libburn
};

enum class VirtualMedium
{
    CdRw,      // CD-RW 700 MB
    DvdPlusRw, // DVD+RW 4.7 GB
    CdR,       // CD-R 700 MB, write-once
    DvdMinusR  // DVD-R 4.7 GB, write-once
};

constexpr uint32_t kCdRwBlocks = 359847;
constexpr uint32_t kDvdRwBlocks = 2295104;
constexpr uint32_t kDvdMinusRBlocks = 2298496;
constexpr uint32_t kCdBaseSpeed = 150;
constexpr uint32_t kDvdBaseSpeed = 1385;

// One recorder as the library knows it, independent of the list handed out.
struct Recorder
{
    RecorderKind kind = RecorderKind::Image;
    std::string name;
    std::string path; // device file or virtual disc file; empty for the image recorder
    VirtualMedium medium = VirtualMedium::DvdPlusRw;
    DWORD mediaSupport = 0;       // NERO_MEDIA_TYPE bits it writes
    DWORD capabilities = 0;       // NSDI_* bits
    std::vector<DWORD> cdSpeeds;  // KB/s, ascending
    std::vector<DWORD> dvdSpeeds; // KB/s, ascending
    // Virtual recorders: the entry's ",4x" (0: none). Their writes then keep to that multiple of
    // the medium's base speed, or to a slower speed chosen for the burn, as a drive's would.
    DWORD paceFactor = 0;
    bool VirtualCd() const { return medium == VirtualMedium::CdRw || medium == VirtualMedium::CdR; }
    bool WriteOnce() const
    {
        return kind == RecorderKind::Virtual && (medium == VirtualMedium::CdR || medium == VirtualMedium::DvdMinusR);
    }
    uint32_t VirtualBlocks() const
    {
        if (VirtualCd())
            return kCdRwBlocks;
        return medium == VirtualMedium::DvdMinusR ? kDvdMinusRBlocks : kDvdRwBlocks;
    }
    // Bytes per second a write to this recorder keeps to at the chosen speed (KB/s, 0: the
    // fastest); 0 when it is not held back. CD 1x is 150 KiB/s of data, DVD 1x 1,385 kB/s.
    uint64_t PaceBytesPerSecond(DWORD speedKBs) const
    {
        if (kind != RecorderKind::Virtual || paceFactor == 0)
            return 0;
        const uint64_t unit = VirtualCd() ? 1024 : 1000;
        const uint64_t fastest = uint64_t(paceFactor) * (VirtualCd() ? kCdBaseSpeed : kDvdBaseSpeed);
        return (speedKBs == 0 ? fastest : std::min<uint64_t>(speedKBs, fastest)) * unit;
    }
};

} // namespace quenda::rec

// The opaque handle types of the C interface. The C boundary keeps each object in a shared_ptr:
// a call takes its own reference under the lock, so a thread closing the handle meanwhile only
// makes later calls fail; the last user frees the object.
struct NeroDevice
{
    quenda::rec::Recorder recorder; // fixed when opened
    std::string imagePath;          // set by NeroInitImageRecorder; asked for otherwise
};

struct NeroImportInfo
{
    std::string path;          // the entry's path in the session it came from ("/a/b")
    std::string medium;        // address of the medium it was read from
    uint32_t sessionStart = 0; // first block of that session
};

struct NeroIsoTrack
{
    quenda::rec::TrackNode root;
    quenda::rec::TrackOptions options;
    // Imported entries: where they lie in the session they were imported from.
    std::map<const quenda::rec::TrackNode *, std::string> importedPaths;
    uint32_t importedSessionStart = 0;
    std::string importedMedium; // address of the medium the imported entries lie on
    bool hasImported = false;
};

namespace quenda::rec {

// The session a burn continues: what NeroImportIsoTrackEx hands out as NERO_CD_STAMP.
struct CdStamp
{
    uint32_t magic = 0x51534d50; // tells a stamp from garbage handed in by mistake
    std::string address;         // "stdio:/file" or "/dev/sr0"
    int sessionNumber = 0;       // from 1
    uint32_t sessionStart = 0;
    uint32_t sessionBlocks = 0;
    std::string volumeName;
    bool udf = false;        // a UDF disc (UDF only or bridge)
    bool bridge = false;     // with ISO 9660 beside UDF
    uint32_t udfVds = 0;     // the session's main volume descriptor sequence
    uint32_t sessionEnd = 0; // sector after the session's last one
};

// The settings record's callbacks, kept from NeroInit.
struct Settings
{
    NERO_IDLE_CALLBACK idle = nullptr;
    void *idleData = nullptr;
    NERO_USER_DIALOG userDialog = nullptr;
    void *userDialogData = nullptr;
    bool overburn = false;
    DWORD overburnBlocks = 0;
    // The record itself, whose user data the caller may change after NeroInit.
    const NERO_SETTINGS *record = nullptr;
};

Settings CurrentSettings();
// False when the library is initialised already (SetSettings) or not at all (ClearSettings).
bool SetSettings(const NERO_SETTINGS *settings);
bool ClearSettings();
bool Initialised();

// Asks the caller's user-dialog callback; DLG_RETURN_NOT_HANDLED without one.
NeroUserDlgInOut AskUser(NeroUserDlgInOut type, void *data);
// Runs the idle callback; true when it asks to stop.
bool IdleWantsStop();
// Runs work (one long library call that cannot call back itself: an import, an estimate) on a
// thread of its own while the calling thread calls the idle callback every 10 ms, so the
// caller's window keeps answering. Such work cannot be stopped halfway: a stop asked meanwhile
// is left to the caller's next call. Returns when the work has ended.
void RunWhileIdle(const std::function<void()> &work);

// Memory handed to the caller: freed with NeroFreeMem (malloc'ed).
char *DupForCaller(const std::string &text);

} // namespace quenda::rec
