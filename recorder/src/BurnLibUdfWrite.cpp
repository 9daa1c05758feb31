// SPDX-License-Identifier: GPL-2.0-or-later
// An appended UDF session on random-access media: written through libburn at its start sector,
// then the head sectors that make it the disc's current one.
#include "BurnLib.h"
#include "Burnia.h"
#include "Pace.h"
#include "UdfImage.h"

#include <algorithm>
#include <map>
#include <vector>

namespace quenda::rec::burnlib {

using namespace ::burn; // libburn's C interface, which C++ sees inside this namespace
namespace {

// libburn's safest unit for random-access writes on DVD and BD: 32 KiB.
constexpr uint32_t kWriteUnit = 16;
// Bytes per sector; every LBA is multiplied by this to get the byte address that libburn's
// random-access calls take.
constexpr size_t kSectorBytes = 2048;

// Writes all of data starting at sector lba. Callers pass whole sectors only, and only a positive
// libburn result counts as success.
bool WriteSectors(burn_drive *d, uint32_t lba, const std::vector<char> &data)
{
    return burn_random_access_write(d, off_t(lba) * off_t(kSectorBytes), const_cast<char *>(data.data()),
                                    off_t(data.size()), 0) > 0;
}

// The session's sectors from its start, in write units but for the last few sectors.
Outcome WriteSessionData(DriveContext &context, UdfSessionImage &session, uint64_t bytesPerSecond)
{
    // The pace is given the bytes written so far and the abort check; a false result from Wait is
    // handled exactly like a user abort.
    Pace pace(bytesPerSecond);
    burn_drive *d = context.Get();
    const uint64_t total = session.Size();
    // 16 sectors × 2048 bytes × 32 = 1 MiB per round, so each round writes 32 write units at once.
    std::vector<char> buffer(size_t(kWriteUnit) * kSectorBytes * 32);
    uint64_t done = 0;
    int lastPercent = -1;
    for (;;) {
        bool stop = false;
        // An empty session reports 100 rather than dividing by zero; e.g. 512 KiB done of 2 MiB
        // gives 25.
        int percent = total == 0 ? 100 : int(done * 100 / total);
        {
            // Callbacks and pacing run with the library lock released; it is taken again when this
            // block ends.
            Unlocked unlocked(context.lock);
            // Progress is reported only when the percentage changes, not once per round.
            if (percent != lastPercent)
                context.Callbacks().progress(percent);
            stop = context.Callbacks().aborted() || !pace.Wait(done, [&] { return context.Callbacks().aborted(); });
        }
        lastPercent = percent;
        if (stop) {
            // The session image is cancelled before the Aborted outcome is returned.
            session.Cancel();
            return context.Fail("Der Schreibvorgang wurde vom Benutzer abgebrochen.", Outcome::Aborted);
        }
        size_t filled = 0;
        ssize_t got = 0;
        {
            // Reading the sources needs no library lock.
            Unlocked unlocked(context.lock);
            // Short reads are appended until the buffer is full, Read returns 0 at the end, or a
            // negative error ends the loop; only the final round can come up short.
            while (filled < buffer.size() && (got = session.Read(buffer.data() + filled, buffer.size() - filled)) > 0)
                filled += size_t(got);
        }
        // A read error discards whatever was gathered this round; nothing of it is written.
        if (got < 0)
            return context.Fail(session.Error());
        // No bytes left means the sources are exhausted, so writing is done.
        if (filled == 0)
            break;
        // Whole sectors: the session's last one is its anchor, and nothing may follow it.
        const size_t padded = (filled + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
        // Zeroes the tail of the last sector; e.g. 5000 bytes filled pad to 6144, and bytes
        // 5000–6143 become 0.
        std::fill(buffer.begin() + long(filled), buffer.begin() + long(padded), 0);
        // WriteSectors writes the vector's whole size, so only the padded part of the 1 MiB buffer
        // is copied.
        std::vector<char> chunk(buffer.begin(), buffer.begin() + long(padded));
        // done is a multiple of 1 MiB before the last round; e.g. start sector 1000 with 2 MiB
        // done writes at sector 2024.
        const uint32_t lba = session.StartSector() + uint32_t(done / kSectorBytes);
        if (!WriteSectors(d, lba, chunk)) {
            std::string problems;
            DrainMessages(&problems);
            // libburn's queued messages are drained and attached to the failure text along with
            // the block number.
            return context.Fail(WithProblems(
                "Die neue Session kann nicht geschrieben werden (Block " + std::to_string(lba) + ")", problems));
        }
        // filled, not padded, is added, so done can be compared with the session's exact byte
        // size.
        done += filled;
    }
    // Sources that gave fewer or more bytes than Size() announced fail the write even though every
    // chunk succeeded.
    if (done != total)
        return context.Fail("Die neue Session ist unvollständig (" + std::to_string(done) + " von " +
                            std::to_string(total) + " Bytes).");
    return Outcome::Ok;
}

// Rewrites the head sectors (anchor at 256, for the bridge the ISO 9660 descriptors) so that
// they name the new session: each write unit holding one is read, patched and written back.
Outcome ActivateUdfSession(DriveContext &context, const UdfSessionImage &session)
{
    burn_drive *d = context.Get();
    // Head sectors grouped by the 16-sector unit that holds them; e.g. 256 and 257 both map to
    // unit 256, so that unit is read and written once.
    std::map<uint32_t, std::vector<uint32_t>> units;
    for (uint32_t lba : session.HeadSectors())
        units[lba / kWriteUnit * kWriteUnit].push_back(lba);
    for (const auto &[first, sectors] : units) {
        std::vector<char> unit(size_t(kWriteUnit) * kSectorBytes);
        off_t count = 0;
        // A unit that cannot be read whole is never written back, since its unpatched sectors
        // would be unknown.
        if (burn_read_data(d, off_t(first) * off_t(kSectorBytes), unit.data(), off_t(unit.size()), &count, 2) <= 0 ||
            count != off_t(unit.size())) {
            std::string problems;
            DrainMessages(&problems);
            return context.Fail(WithProblems("Der Kopf des Datenträgers (Block " + std::to_string(first) +
                                                 ") kann nicht gelesen werden; die neue Session wird nicht verwendet",
                                             problems));
        }
        // Each head sector is patched in place at its offset within the unit; e.g. sector 257 in
        // unit 256 starts at byte 2048.
        for (uint32_t lba : sectors)
            session.HeadSector(lba, reinterpret_cast<uint8_t *>(unit.data()) + size_t(lba - first) * kSectorBytes);
        // The whole unit goes back, so sectors in it that are not head sectors keep what was read.
        if (!WriteSectors(d, first, unit)) {
            std::string problems;
            DrainMessages(&problems);
            return context.Fail(WithProblems("Die neue Session kann nicht aktiviert werden", problems));
        }
    }
    // A zero-length write with flag bit 0 set only flushes the drive's buffer, so the patched
    // heads reach the medium.
    if (burn_random_access_write(d, 0, nullptr, 0, 1) <= 0)
        return context.Fail("Der Puffer des Laufwerks kann nicht geleert werden; die neue Session ist nicht "
                            "sicher geschrieben.");
    return Outcome::Ok;
}

} // namespace

Outcome WriteUdfSession(const Recorder &recorder, UdfSessionImage &session, const WriteParams &params,
                        Feedback &feedback)
{
    DriveContext context(feedback);
    if (!context.Acquire(Address(recorder), 0))
        return Outcome::Failed;
    burn_drive *d = context.Get();
    // Ejecting is only requested for real drives.
    context.drive.SetEject(params.eject && recorder.kind == RecorderKind::Real);
    // Media that cannot be overwritten in place are refused with NotAllowed before anything is
    // written.
    if (!Overwritable(d))
        return context.Fail("Auf diesem Datenträger lässt sich eine UDF-Session nur an einer beschreibbaren "
                            "Stelle überschreiben, die er nicht bietet. Der Datenträger bleibt unverändert.",
                            Outcome::NotAllowed);
    // Random-access media take the session at any aligned address inside their formatted size.
    burn_multi_caps *caps = nullptr;
    // Defaults to 32 KiB alignment and no upper limit; the drive's reported start alignment
    // replaces the default only when it is larger.
    off_t alignment = off_t(kWriteUnit) * off_t(kSectorBytes);
    off_t limit = 0;
    if (burn_disc_get_multi_caps(d, BURN_WRITE_NONE, &caps, 0) > 0 && caps) {
        alignment = std::max<off_t>(alignment, caps->start_alignment);
        limit = caps->start_range_high;
    }
    burn_disc_free_multi_caps(&caps);
    const off_t start = off_t(session.StartSector()) * off_t(kSectorBytes);
    // The end is rounded up to whole sectors; e.g. a start at sector 4096 with a 5000-byte session
    // ends 6144 bytes later.
    const off_t end = start + off_t((session.Size() + kSectorBytes - 1) / kSectorBytes * kSectorBytes);
    // E.g. start sector 40 is byte 81920, and 81920 % 32768 = 16384, so the write is refused.
    if (alignment > 0 && start % alignment != 0)
        return context.Fail("Die neue UDF-Session beginnt bei Block " + std::to_string(session.StartSector()) +
                            ", an dem dieser Datenträger nicht schreiben kann. Der Datenträger bleibt unverändert.");
    // The end may lie at most one sector past the drive's start_range_high; a limit of 0 skips
    // this check.
    if (limit > 0 && end > limit + off_t(kSectorBytes))
        return context.Fail("Die neue UDF-Session passt nicht auf den Datenträger (sie endet bei Block " +
                            std::to_string(end / off_t(kSectorBytes)) + ", beschreibbar bis Block " +
                            std::to_string(limit / off_t(kSectorBytes)) + "). Der Datenträger bleibt unverändert.");
    // Simulation is switched off again after writing on every path that reaches this line.
    burn_drive_reset_simulate(d, params.simulate ? 1 : 0);
    SetSpeed(d, params.speedKBs);
    context.Phase(params.simulate ? "Simulation läuft" : "Schreibe Daten");
    Outcome outcome = WriteSessionData(context, session, params.bytesPerSecond);
    // A simulated write leaves the head sectors alone, so the disc keeps its previous current
    // session.
    if (outcome == Outcome::Ok && !params.simulate)
        outcome = ActivateUdfSession(context, session);
    burn_drive_reset_simulate(d, 0);
    return outcome;
}

} // namespace quenda::rec::burnlib
