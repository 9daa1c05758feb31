// SPDX-License-Identifier: GPL-2.0-or-later
// Comparing what was written with its sources: the ISO 9660 tree, a whole image, the UDF tree.
#include "BurnLib.h"
#include "Burnia.h"
#include "DiscReader.h"
#include "IsoTreeRead.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace quenda::rec::burnlib {

using namespace ::burn; // libburn's C interface, which C++ sees inside this namespace
namespace {

// Bridge discs: points libisoburn at the newest session's ISO 9660 descriptors, which on
// write-once media lie at that session's start and not at 16.
void SelectNewestBridgeSession(const Recorder &recorder, burn_drive *d, const DiscReader &reader)
{
    // If no UDF session is found, libisoburn's session start is left as it was.
    udf::UdfDisc disc;
    if (!udf::FindUdfSessions(reader.Reader(), &disc, WriteOnceHints(recorder, d)))
        return;
    // The newest session's ISO 9660 descriptor base is handed to libisoburn as decimal text.
    std::string base = std::to_string(udf::IsoDescriptorBase(reader.Reader(), disc.sessions.back()));
    isoburn_set_msc1(d, 3, base.data(), 0);
}

} // namespace

// Compares the disc byte for byte from offset 0 with the stream, in 1 MiB chunks read from each
// side.
Outcome VerifyAgainstStream(const Recorder &recorder, ImageStream &stream, Feedback &feedback)
{
    DriveContext context(feedback);
    if (!context.Acquire(Address(recorder), 0, "Überprüfung: "))
        return Outcome::Failed;
    // Feedback calls below run with this library lock released.
    std::unique_lock<std::recursive_mutex> &lock = context.lock;
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> expected(kChunk);
    std::vector<char> actual(kChunk);
    uint64_t total = stream.Size();
    uint64_t done = 0;
    auto lastPoll = std::chrono::steady_clock::now();
    while (done < total) {
        // A stream that ends or fails before its announced size fails the check and logs the
        // stream's error.
        ssize_t got = stream.Read(expected.data(), kChunk);
        if (got <= 0) {
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Überprüfung: " + stream.Error());
            return Outcome::Failed;
        }
        off_t count = 0;
        // Reads the same byte range from the disc; a failed read, a short read or a difference all
        // fail, and the reported offset is the chunk's start, e.g. a difference at 1.5 MiB is
        // reported as byte 1048576.
        if (burn_read_data(context.Get(), static_cast<off_t>(done), actual.data(), got, &count, 2) <= 0 ||
            count != got || std::memcmp(expected.data(), actual.data(), static_cast<size_t>(got)) != 0) {
            // Library messages are drained while the lock is still held.
            DrainMessages();
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Überprüfung: die Daten auf dem Datenträger weichen ab Byte " +
                                             std::to_string(done) + " vom Image ab.");
            return Outcome::Failed;
        }
        done += static_cast<uint64_t>(got);
        // Progress and abort are checked at most every 50 ms, so an abort is only noticed at those
        // points.
        if (std::chrono::steady_clock::now() - lastPoll >= std::chrono::milliseconds(50)) {
            lastPoll = std::chrono::steady_clock::now();
            Unlocked unlocked(lock);
            // Capped at 99 so that 100 is never shown before the success message; the max with 1
            // keeps an empty stream from dividing by zero.
            feedback.progress(static_cast<int>(std::min<uint64_t>(done * 100 / std::max<uint64_t>(total, 1), 99)));
            if (feedback.aborted()) {
                feedback.log(NERO_TEXT_STOP, "Die Überprüfung wurde vom Benutzer abgebrochen.");
                return Outcome::Aborted;
            }
        }
    }
    // The success message is logged with the lock released.
    Unlocked unlocked(lock);
    feedback.log(NERO_TEXT_INFO, "Die Überprüfung war erfolgreich: der Datenträger stimmt mit dem Image überein.");
    return Outcome::Ok;
}

namespace {

// Compares a tree read from the disc with the track, without recursion (a compilation may be
// nested far deeper than the stack allows).
class Comparer
{
public:
    // Only references are kept: the reader, feedback and lock must outlive the comparer.
    Comparer(const DiscReader &reader, const std::string &where, Feedback &feedback,
             std::unique_lock<std::recursive_mutex> &lock)
        : m_reader(reader), m_where(where), m_feedback(feedback), m_lock(lock)
    {}

    // Two passes over the track: the first sums file sizes for progress, and the second matches
    // every node against the disc tree.
    Outcome Walk(const TrackNode &root, const udf::ReadEntry &disc)
    {
        // Imported files are left out of the total because their contents are never read, only
        // their size is compared.
        ForEachNode(root, [this](const TrackNode &child, const std::string &, size_t) {
            if (!child.isDirectory && !child.imported)
                m_total += child.size;
            return true;
        });
        // The disc's folder at each depth: the walk is depth first.
        std::vector<const udf::ReadEntry *> folders{&disc};
        Outcome outcome = Outcome::Ok;
        // folders[depth - 1] is the parent on the disc; resizing drops folders the walk has left.
        // E.g. after a/b/c at depth 3 a node at depth 2 trims to two entries and searches in a.
        ForEachNode(root, [&](const TrackNode &child, const std::string &path, size_t depth) {
            folders.resize(depth);
            const udf::ReadEntry *found = Find(*folders[depth - 1], child.name);
            // A missing name, or a file where a folder is expected (or the reverse), fails the
            // node.
            if (!found || found->isDirectory != child.isDirectory)
                outcome = Fail("Überprüfung: \"" + path + "\" fehlt " + m_where + ".");
            else if (child.isDirectory)
                folders.push_back(found);
            else if (found->size != child.size)
                outcome = Fail("Überprüfung: \"" + path + "\" hat " + m_where + " eine falsche Größe.");
            else if (!child.imported)
                outcome = CompareFile(child, *found, path);
            // Returning false stops ForEachNode, so only the first difference is reported.
            return outcome == Outcome::Ok;
        });
        return outcome;
    }

private:
    // A folder's entries by name, indexed once: folders may hold many thousands.
    const udf::ReadEntry *Find(const udf::ReadEntry &folder, const std::string &name)
    {
        // Folders with fewer than 16 entries are scanned directly; larger ones get a name index
        // built on first lookup and reused after that.
        if (folder.children.size() < 16) {
            for (const udf::ReadEntry &child : folder.children) {
                if (child.name == name)
                    return &child;
            }
            return nullptr;
        }
        auto [index, fresh] = m_indexes.try_emplace(&folder);
        if (fresh) {
            for (const udf::ReadEntry &child : folder.children)
                index->second.emplace(child.name, &child);
        }
        auto found = index->second.find(name);
        return found == index->second.end() ? nullptr : found->second;
    }

    // Logs a stop message with the lock released and yields Failed for the caller to return.
    Outcome Fail(const std::string &text)
    {
        Unlocked unlocked(m_lock);
        m_feedback.log(NERO_TEXT_STOP, text);
        return Outcome::Failed;
    }

    // Walks the entry's extents in order while offset moves contiguously through the source file;
    // each step compares up to 512 sectors (1 MiB).
    Outcome CompareFile(const TrackNode &file, const udf::ReadEntry &entry, const std::string &path)
    {
        // Non-blocking: a pipe put in the source's place must not hold the check (regular files ignore it).
        int fd = open(file.sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return Fail("Überprüfung: die Quelldatei \"" + file.sourcePath + "\" kann nicht gelesen werden.");
        constexpr uint32_t kSectors = 512;
        std::vector<uint8_t> disc(size_t(kSectors) * 2048);
        std::vector<uint8_t> local(disc.size());
        uint64_t offset = 0;
        Outcome outcome = Outcome::Ok;
        for (const udf::ReadExtent &extent : entry.extents) {
            uint64_t inExtent = 0;
            while (inExtent < extent.length && outcome == Outcome::Ok) {
                const uint64_t want = std::min<uint64_t>(disc.size(), extent.length - inExtent);
                // Whole sectors are read from the disc, but only want bytes are compared; e.g.
                // want 3000 reads 2 sectors.
                const auto sectors = uint32_t((want + 2047) / 2048);
                // A short pread, for instance from a shrunken source, counts as a mismatch.
                const ssize_t got = pread(fd, local.data(), want, off_t(offset));
                // inExtent stays a multiple of 1 MiB until an extent's last piece, so inExtent /
                // 2048 is the exact sector offset within the extent.
                if (!m_reader.Read(extent.sector + uint32_t(inExtent / 2048), sectors, disc.data()) ||
                    got != ssize_t(want) || std::memcmp(disc.data(), local.data(), want) != 0) {
                    outcome = Fail("Überprüfung: der Inhalt von \"" + path + "\" stimmt nicht mit \"" +
                                   file.sourcePath + "\" überein (ab Byte " + std::to_string(offset) + ").");
                    break;
                }
                inExtent += want;
                offset += want;
                m_done += want;
                // Tick returning false means the user aborted; the loops then end with Aborted.
                if (!Tick()) {
                    Unlocked unlocked(m_lock);
                    m_feedback.log(NERO_TEXT_STOP, "Die Überprüfung wurde vom Benutzer abgebrochen.");
                    outcome = Outcome::Aborted;
                }
            }
            if (outcome != Outcome::Ok)
                break;
        }
        // The descriptor is closed on every path after a successful open.
        close(fd);
        return outcome;
    }

    // Reports progress at most every 50 ms, capped at 99, and 0 when no bytes are expected;
    // returns false once feedback reports an abort.
    bool Tick()
    {
        auto now = std::chrono::steady_clock::now();
        if (now - m_lastPoll < std::chrono::milliseconds(50))
            return true;
        m_lastPoll = now;
        Unlocked unlocked(m_lock);
        m_feedback.progress(m_total ? static_cast<int>(std::min<uint64_t>(m_done * 100 / m_total, 99)) : 0);
        return !m_feedback.aborted();
    }

    const DiscReader &m_reader;
    std::string m_where;
    Feedback &m_feedback;
    std::unique_lock<std::recursive_mutex> &m_lock;
    // Bytes of all non-imported files in the track, summed by Walk.
    uint64_t m_total = 0;
    // Bytes compared so far, across all files.
    uint64_t m_done = 0;
    // Starts at the clock's epoch, so the first Tick reports at once.
    std::chrono::steady_clock::time_point m_lastPoll{};
    // Per-folder name index, keyed by the folder's address; the string_view keys point into the
    // entries' own names, so they hold only while the disc tree lives.
    std::unordered_map<const udf::ReadEntry *, std::unordered_map<std::string_view, const udf::ReadEntry *>> m_indexes;
};

// Reads the ISO 9660 tree at sector start and compares it with the track; an unreadable tree fails
// before any file is compared.
Outcome CompareIso(const DiscReader &reader, uint32_t start, const NeroIsoTrack &track, Feedback &feedback,
                   std::unique_lock<std::recursive_mutex> &lock)
{
    udf::ReadEntry root;
    std::string error;
    if (!ReadIsoTree(reader.Reader(), start, &root, &error)) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Überprüfung: die geschriebene Session kann nicht gelesen werden. " + error);
        return Outcome::Failed;
    }
    Comparer comparer(reader, "im ISO-9660-Dateisystem", feedback, lock);
    Outcome outcome = comparer.Walk(track.root, root);
    if (outcome == Outcome::Ok) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_INFO, "Die Überprüfung war erfolgreich: alle Dateien stimmen überein.");
    }
    return outcome;
}

} // namespace

// Compares the session libisoburn takes as the newest with the track; for UDF bridge tracks that
// session is first pointed at the newest bridge descriptors.
Outcome VerifySession(const Recorder &recorder, const NeroIsoTrack &track, Feedback &feedback)
{
    DriveContext context(feedback);
    if (!context.Acquire(Address(recorder), 0, "Überprüfung: "))
        return Outcome::Failed;
    DiscReader reader(recorder, context.Get());
    if (track.options.udf)
        SelectNewestBridgeSession(recorder, context.Get(), reader);
    int start = 0;
    // A session start that cannot be had or is negative fails the check.
    if (isoburn_disc_get_msc1(context.Get(), &start) <= 0 || start < 0)
        return context.Fail("Überprüfung: die geschriebene Session kann nicht gefunden werden.");
    return CompareIso(reader, uint32_t(start), track, feedback, context.lock);
}

// Checks an image file from sector 0; the library lock is held throughout so Comparer can release
// it around feedback.
Outcome VerifyImageFile(const std::string &path, const NeroIsoTrack &track, Feedback &feedback)
{
    Initialise();
    std::unique_lock lock(Lock());
    DiscReader reader(path);
    return CompareIso(reader, 0, track, feedback, lock);
}

// A null recorder means the file at imagePath is read instead; only a real recorder's drive is
// acquired.
Outcome VerifyUdf(const Recorder *recorder, const std::string &imagePath, const NeroIsoTrack &track, Feedback &feedback)
{
    Initialise();
    std::unique_lock lock(Lock());
    auto fail = [&](const std::string &text) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Überprüfung: " + text);
        return Outcome::Failed;
    };
    Drive drive;
    std::string error;
    if (recorder && recorder->kind == RecorderKind::Real && !drive.Acquire(Address(*recorder), 0, &error))
        return fail(error);
    std::unique_ptr<DiscReader> reader =
        recorder ? std::make_unique<DiscReader>(*recorder, drive.Get()) : std::make_unique<DiscReader>(imagePath);
    udf::UdfDisc disc;
    // Write-once hints come from the recorder only; an image file is searched without them.
    const udf::UdfDiscHints hints = recorder ? WriteOnceHints(*recorder, drive.Get()) : udf::UdfDiscHints{};
    if (!udf::FindUdfSessions(reader->Reader(), &disc, hints))
        return fail("auf dem Datenträger ist kein UDF-Dateisystem zu finden.");
    udf::ReadEntry root;
    // Only the newest UDF session's tree is compared with the track.
    if (!udf::ReadUdfTree(reader->Reader(), disc.sessions.back(), &root, &error))
        return fail(error);
    Comparer comparer(*reader, "im UDF-Dateisystem", feedback, lock);
    Outcome outcome = comparer.Walk(track.root, root);
    if (outcome == Outcome::Ok) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_INFO,
                     "Die Überprüfung war erfolgreich: alle Dateien stimmen im UDF-Dateisystem überein.");
    }
    return outcome;
}

} // namespace quenda::rec::burnlib
