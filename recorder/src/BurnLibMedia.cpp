// SPDX-License-Identifier: GPL-2.0-or-later
// Reading media: the drives there are and what a disc holds.
#include "BurnLib.h"
#include "Burnia.h"
#include "DiscReader.h"
#include "Drives.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace quenda::rec::burnlib {

using namespace ::burn; // libburn's C interface, which C++ sees inside this namespace
namespace {

DWORD MediaTypeOfProfile(int profile)
{
    switch (profile) {
    case 0x08:
    case 0x09:
    case 0x0a:
        return MEDIA_CD;
    case 0x10:
    case 0x11:
    case 0x13:
    case 0x14:
    case 0x15:
        return MEDIA_DVD_M;
    case 0x12:
        return MEDIA_DVD_RAM;
    case 0x1a:
    case 0x1b:
    case 0x2b:
        return MEDIA_DVD_P;
    default:
        return MEDIA_NONE;
    }
}

} // namespace

std::vector<SessionEntry> UdfSessions(const udf::UdfDisc &disc)
{
    std::vector<SessionEntry> sessions;
    for (const udf::UdfSession &s : disc.sessions) {
        SessionEntry entry;
        entry.number = int(s.number);
        entry.start = s.start;
        entry.blocks = s.end > s.start ? s.end - s.start : 0;
        entry.volumeName = s.volumeName;
        entry.udfVds = s.mainVds;
        entry.end = s.end;
        entry.bridge = s.isoStart != 0;
        sessions.push_back(entry);
    }
    return sessions;
}

// Where a write-once disc's newest UDF volume is to be found: nothing below its newest session
// is written again, so the anchor at 256 names the first one. A real disc has its TOC; a virtual
// one ends with the newest session's closing anchor.
udf::UdfDiscHints WriteOnceHints(const Recorder &recorder, burn_drive *d)
{
    udf::UdfDiscHints hints;
    if (recorder.kind == RecorderKind::Virtual) {
        struct stat st
        {};
        if (recorder.WriteOnce() && stat(recorder.path.c_str(), &st) == 0 && st.st_size >= 2048)
            hints.lastWritten = uint32_t(std::min<off_t>(st.st_size / 2048 - 1, UINT32_MAX));
        return hints;
    }
    int profile = 0;
    char profileName[80] = {};
    if (recorder.kind != RecorderKind::Real || !d || burn_disc_get_profile(d, &profile, profileName) <= 0 ||
        RandomAccessProfile(profile))
        return hints;
    for (const SessionEntry &session : ReadToc(d))
        hints.sessionStarts.push_back(session.start);
    return hints;
}

ScanResult ScanRealDrives(std::vector<Recorder> *out)
{
    Initialise();
    std::lock_guard lock(Lock());
    // Held drives keep the lock only between library calls; a burn polling its drive has
    // released it. libburn refuses to scan then, or would invalidate the drive being written.
    if (HeldDrives() > 0)
        return ScanResult::Busy;
    std::vector<Recorder> found;
    burn_drive_info *infos = nullptr;
    unsigned int count = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int ret = 0;
    while ((ret = burn_drive_scan(&infos, &count)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ret <= 0) {
        DrainMessages();
        return ScanResult::Failed;
    }
    for (unsigned int i = 0; i < count; ++i) {
        const burn_drive_info &info = infos[i];
        char adr[BURN_DRIVE_ADR_LEN] = {};
        if (burn_drive_get_adr(&infos[i], adr) <= 0)
            continue;
        Recorder recorder;
        recorder.kind = RecorderKind::Real;
        std::string name = std::string(info.vendor) + " " + info.product;
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        recorder.name = name.substr(0, 63);
        recorder.path = adr;
        recorder.capabilities = NSDI_ALLOWED | NSDI_BUF_UNDERRUN_PROT;
        if (info.write_cdr || info.write_cdrw)
            recorder.mediaSupport |= MEDIA_CD;
        if (info.write_dvdr)
            recorder.mediaSupport |= MEDIA_DVD_M | MEDIA_DVD_P;
        if (info.write_dvdram)
            recorder.mediaSupport |= MEDIA_DVD_RAM;
        if (info.sao_block_types != 0)
            recorder.capabilities |= NSDI_DAO;
        // The drive's own speed table needs a medium; these are the common steps.
        if (recorder.mediaSupport & MEDIA_CD) {
            for (DWORD factor : {4, 8, 16, 24, 32, 40, 48})
                recorder.cdSpeeds.push_back(factor * kCdBaseSpeed);
        }
        if (recorder.mediaSupport & MEDIA_DVD_ANY) {
            for (DWORD factor : {1, 2, 4, 8, 16})
                recorder.dvdSpeeds.push_back(factor * kDvdBaseSpeed);
        }
        if (recorder.mediaSupport != 0)
            found.push_back(recorder);
    }
    burn_drive_info_free(infos);
    DrainMessages();
    *out = std::move(found);
    return ScanResult::Done;
}

bool ReadMedium(const Recorder &recorder, MediumInfo *info, std::string *error)
{
    Initialise();
    std::lock_guard lock(Lock());
    *info = MediumInfo{};
    Drive drive;
    if (!drive.Acquire(Address(recorder), 0, error))
        return false;
    burn_drive *d = drive.Get();
    burn_disc_status status = isoburn_disc_get_status(d);
    int profile = 0;
    char profileName[80] = {};
    burn_disc_get_profile(d, &profile, profileName);
    info->profileName = profileName;
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY || status == BURN_DISC_UNGRABBED) {
        return true; // no disc: present stays false
    }
    info->present = true;
    info->blank = status == BURN_DISC_BLANK;
    info->appendable = status == BURN_DISC_APPENDABLE;
    info->closed = status == BURN_DISC_FULL;
    info->sessions = info->blank ? std::vector<SessionEntry>{} : ReadToc(d);
    int lba = 0;
    int nwa = 0;
    if (info->appendable && isoburn_disc_track_lba_nwa(d, nullptr, 0, &lba, &nwa) > 0)
        info->nextWritable = static_cast<uint32_t>(std::max(nwa, 0));
    {
        // A UDF disc's sessions are its volumes, whatever libisoburn makes of the ISO side.
        DiscReader reader(recorder, d);
        udf::UdfDisc disc;
        if (udf::FindUdfSessions(reader.Reader(), &disc, WriteOnceHints(recorder, d))) {
            info->udf = true;
            info->sessions = UdfSessions(disc);
            info->blank = false;
            // libisoburn takes a disc without an ISO 9660 head for a full one; a virtual disc is
            // closed only by its state file, random-access media never.
            if (recorder.kind == RecorderKind::Virtual || RandomAccessProfile(profile))
                info->closed = false;
            info->appendable = !info->closed;
            // A real write-once disc takes its next session exactly where the drive says.
            if (recorder.kind == RecorderKind::Virtual || RandomAccessProfile(profile))
                info->nextWritable = (std::max(info->sessions.back().end, info->nextWritable) + 31) / 32 * 32;
        }
    }
    if (recorder.kind == RecorderKind::Virtual) {
        // Rewritable kinds are random-access media whose sessions libisoburn emulates; the
        // write-once kinds keep the same session list but can be closed and never erased.
        bool writeOnce = recorder.WriteOnce();
        info->randomAccess = !writeOnce;
        info->erasable = !writeOnce;
        switch (recorder.medium) {
        case VirtualMedium::CdRw:
            info->mediaType = MEDIA_CD | MEDIA_REWRITABLE;
            info->profileName = "Virtuelle CD-RW";
            break;
        case VirtualMedium::DvdPlusRw:
            info->mediaType = MEDIA_DVD_P | MEDIA_REWRITABLE;
            info->profileName = "Virtuelle DVD+RW";
            break;
        case VirtualMedium::CdR:
            info->mediaType = MEDIA_CD;
            info->profileName = "Virtuelle CD-R";
            break;
        case VirtualMedium::DvdMinusR:
            info->mediaType = MEDIA_DVD_M;
            info->profileName = "Virtuelle DVD-R";
            break;
        }
        info->totalBlocks = recorder.VirtualBlocks();
        info->freeBlocks = info->nextWritable >= info->totalBlocks ? 0 : info->totalBlocks - info->nextWritable;
        const VirtualState state = ReadVirtualState(recorder);
        const std::optional<uint32_t> cutOff = CutOffWrite(recorder, state);
        // The area a killed write left is used, as on a real disc; no session there is complete,
        // so the disc takes nothing more and reads as it did before that write.
        if (cutOff)
            info->cutOffFrom = *cutOff;
        if (writeOnce && (state.finalized || cutOff)) {
            info->blank = info->appendable = false;
            info->closed = true;
            info->freeBlocks = 0;
        }
    } else {
        info->randomAccess = RandomAccessProfile(profile);
        info->erasable = burn_disc_erasable(d) != 0 || info->randomAccess;
        info->mediaType = MediaTypeOfProfile(profile) | (info->erasable ? MEDIA_REWRITABLE : 0);
        off_t space = info->closed ? 0 : burn_disc_available_space(d, nullptr);
        info->freeBlocks = static_cast<uint32_t>(std::min<off_t>(space / 2048, UINT32_MAX));
        info->totalBlocks = info->freeBlocks + info->nextWritable;
    }
    return true;
}

} // namespace quenda::rec::burnlib
