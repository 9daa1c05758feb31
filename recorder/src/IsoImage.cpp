// SPDX-License-Identifier: GPL-2.0-or-later
// ISO 9660 images with libisofs: the tree of a track, fresh images as streams, verification.
#include "BurnLib.h"
#include "Burnia.h"
#include "DiscNames.h"
#include "Log.h"
#include "SourceStream.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quenda::rec::burnlib {

using namespace ::burn; // libburn's C interface, which C++ sees inside this namespace
namespace {

// Turns a libisofs result code into the German text used in the error messages below.
std::string IsoError(int code)
{
    return Log::IsoErrorText(code);
}

// Gives a node the same access, change and modification time, all from the compilation's
// modification time; only whole seconds reach libisofs, so nanoseconds are dropped.
void SetTimes(IsoNode *node, const timespec &mtime)
{
    iso_node_set_mtime(node, mtime.tv_sec);
    iso_node_set_atime(node, mtime.tv_sec);
    iso_node_set_ctime(node, mtime.tv_sec);
}

// Copies a track's tree into a libisofs image in one depth-first walk; on the first entry it
// cannot add it writes the reason to error and stops the walk.
struct TreeBuilder
{
    IsoImage *image;
    const NeroIsoTrack &track;
    // Nodes of the session being continued, keyed by their path there; null for a fresh image, in
    // which case any imported file is refused.
    std::map<std::string, IsoNode *> *oldNodes;
    // Shared with every source stream this builder makes, so a read failure inside libisofs can
    // later be reported by the image stream.
    const std::shared_ptr<SourceProblem> &problem;
    std::string *error;

    // The folder each depth's entries go into: the walk is depth first, so the current parent
    // is always the last folder met one level up.
    std::vector<IsoDir *> dirs{};

    // Depth counts from 1 for the root's children, which go into dirs[0]. For example, a folder at
    // depth 1 is pushed as dirs[1]; its children at depth 2 resize to 2 and land in it, and the
    // next depth-1 entry shrinks dirs back to the root.
    bool Add(IsoDir *root)
    {
        dirs = {root};
        return ForEachNode(track.root, [this](const TrackNode &node, const std::string &path, size_t depth) {
            dirs.resize(depth);
            return AddNode(dirs[depth - 1], &node, path);
        });
    }

    bool AddNode(IsoDir *dir, const TrackNode *child, const std::string &path)
    {
        NoteRepairedName(*child, path);
        IsoNode *node = nullptr;
        // Imported files reuse the old session's node, so their data stays where it already lies
        // on the disc; imported folders are rebuilt like new ones.
        if (child->imported && !child->isDirectory) {
            auto where = track.importedPaths.find(child);
            auto old = (where != track.importedPaths.end() && oldNodes) ? oldNodes->find(where->second)
                                                                        : std::map<std::string, IsoNode *>::iterator{};
            // Each lookup may fail: no old tree, no recorded path for this node, no such path in
            // the old session, or the node already used by an earlier entry.
            if (!oldNodes || where == track.importedPaths.end() || old == oldNodes->end() || !old->second) {
                *error =
                    "Die importierte Datei \"" + path + "\" ist in der fortzusetzenden Session nicht mehr vorhanden.";
                return false;
            }
            node = old->second;
            old->second = nullptr; // used once: a second reference would need a copy
            // The new tree takes a reference of its own; the old parent's one (when the node
            // still has a parent) ends here. The caller's detached top-level nodes keep
            // theirs and drop it whatever happens, so every node has one owner per reference.
            iso_node_ref(node);
            if (iso_node_get_parent(node)) {
                iso_node_take(node);
                iso_node_unref(node);
            }
            // Renaming first lets an imported file take the name the compilation gives it;
            // ISO_REPLACE_NEVER makes a name clash an error instead of dropping an entry.
            int ret = iso_image_set_node_name(image, node, child->name.c_str(), 0);
            if (ret >= 0)
                ret = iso_dir_add_node(dir, node, ISO_REPLACE_NEVER);
            if (ret < 0) {
                iso_node_unref(node);
                *error = "\"" + path + "\" kann nicht übernommen werden: " + IsoError(ret) + ".";
                return false;
            }
        } else if (child->isDirectory) {
            IsoDir *newDir = nullptr;
            int ret = iso_image_add_new_dir(image, dir, child->name.c_str(), &newDir);
            if (ret < 0) {
                *error = "Der Ordner \"" + path + "\" kann nicht angelegt werden: " + IsoError(ret) + ".";
                return false;
            }
            node = reinterpret_cast<IsoNode *>(newDir);
            // Folders are read-only and searchable on the disc, files below get read-only,
            // whatever the source's own permissions.
            iso_node_set_permissions(node, 0555);
            SetTimes(node, child->mtime);
            // Pushed only after libisofs has created the folder, so the walk's next level goes
            // into it.
            dirs.push_back(newDir);
        } else {
            // Refused now rather than half-way through writing a disc.
            struct stat st
            {};
            // The size recorded when compiling is checked now, as the image's layout is fixed from
            // it.
            if (stat(child->sourcePath.c_str(), &st) != 0) {
                *error = "Die Datei \"" + child->sourcePath +
                         "\" kann nicht aufgenommen werden: " + Log::ErrnoText(errno) + ".";
                return false;
            }
            if (!S_ISREG(st.st_mode)) {
                *error = Log::NotRegularText(child->sourcePath, st.st_mode);
                return false;
            }
            if (static_cast<uint64_t>(st.st_size) != child->size) {
                *error = "Die Datei \"" + child->sourcePath +
                         "\" hat seit dem Zusammenstellen ihre Größe geändert (jetzt " + std::to_string(st.st_size) +
                         " statt " + std::to_string(child->size) + " Bytes).";
                return false;
            }
            IsoStream *stream = NewSourceStream(*child, problem);
            IsoFile *file = nullptr;
            int ret = stream ? iso_image_add_new_file(image, dir, child->name.c_str(), stream, &file)
                             : static_cast<int>(ISO_OUT_OF_MEM);
            // A stream that could not be added is released here; once added, the file node holds
            // it.
            if (ret < 0) {
                if (stream)
                    iso_stream_unref(stream);
                *error =
                    "Die Datei \"" + child->sourcePath + "\" kann nicht aufgenommen werden: " + IsoError(ret) + ".";
                return false;
            }
            node = reinterpret_cast<IsoNode *>(file);
            iso_node_set_permissions(node, 0444);
            iso_node_set_uid(node, child->owner);
            iso_node_set_gid(node, child->group);
            SetTimes(node, child->mtime);
        }
        return true;
    }
};

// Runs at the end of a read to catch sources that vanished or changed size while the image was
// being produced; folders and imported entries have no source file to check.
bool CheckSources(const TrackNode &root, std::string *error)
{
    return ForEachNode(root, [error](const TrackNode &child, const std::string &, size_t) {
        if (child.isDirectory || child.imported)
            return true;
        struct stat st
        {};
        if (stat(child.sourcePath.c_str(), &st) != 0) {
            *error = "Die Datei \"" + child.sourcePath + "\" ist während des Brennens verschwunden.";
            return false;
        }
        if (static_cast<uint64_t>(st.st_size) != child.size) {
            *error = "Die Datei \"" + child.sourcePath + "\" hat während des Brennens ihre Größe geändert (jetzt " +
                     std::to_string(st.st_size) + " statt " + std::to_string(child.size) + " Bytes).";
            return false;
        }
        return true;
    });
}

// A finished libisofs image pulled piece by piece.
class IsoImageStream final : public ImageStream
{
public:
    // libisofs declares burn_source without its members: the definition is libburn's.
    IsoImageStream(ImagePtr image, ::burn_source *source, const NeroIsoTrack &track,
                   std::shared_ptr<SourceProblem> problem)
        : m_image(std::move(image))
        , m_ring(source)
        , m_source(reinterpret_cast<burn::burn_source *>(source))
        , m_track(track)
        , m_problem(std::move(problem))
    {
        // The size is fixed when the stream is made, before any byte is read, as ImageStream
        // requires.
        m_size = static_cast<uint64_t>(m_source->get_size(m_source));
    }

    ~IsoImageStream() override
    {
        // Cancelling, freeing and draining libisofs's messages happen under the shared lock, like
        // the other calls into the library in this file.
        std::lock_guard lock(Lock());
        // A reader that stopped early must cancel the generator before the source is freed; a
        // finished or failed one is left as it is.
        if (m_done < m_size && !m_failed)
            m_source->cancel(m_source);
        burn::burn_source_free(m_source);
        DrainMessages();
    }

    uint64_t Size() const override { return m_size; }

    ssize_t Read(void *buffer, size_t n) override
    {
        if (m_failed)
            return -1;
        if (m_cancelled) {
            Fail("Das Schreiben des Images wurde abgebrochen.");
            return -1;
        }
        // The read after the last byte runs the final checks, so the end is only reported once the
        // whole image is known to be good.
        if (m_done >= m_size)
            return Finish() ? 0 : -1;
        // libisofs hands out a full buffer or nothing: never ask beyond the end.
        uint64_t want = std::min<uint64_t>(n - n % 2048, m_size - m_done);
        if (want == 0)
            want = std::min<uint64_t>(2048, m_size - m_done);
        want = WaitForData(want);
        int got = m_source->read_xt(m_source, static_cast<unsigned char *>(buffer), static_cast<int>(want));
        // Checked before the byte count so that a source file's own failure, not a generic one,
        // names the cause.
        if (m_problem->Failed()) {
            Fail(m_problem->Message());
            return -1;
        }
        // Anything but exactly the bytes asked for is a failure; a short image is never handed on.
        if (got <= 0 || static_cast<uint64_t>(got) != want) {
            std::string problems;
            DrainMessages(&problems);
            Fail("Das ISO-Image konnte nicht erzeugt werden" + (problems.empty() ? std::string(".") : ": " + problems));
            return -1;
        }
        m_done += want;
        return static_cast<ssize_t>(want);
    }

    void Cancel() override { m_cancelled = true; }
    std::string Error() const override { return m_error; }

private:
    // libisofs's ring buffer wakes its reader for every 2 KiB block it adds. When the generator
    // is the slower side, waiting until a whole chunk is there saves two thread switches per
    // block. Returns how much to ask for: never more than the ring can hold.
    uint64_t WaitForData(uint64_t want)
    {
        // Polling starts at 50 µs and doubles each round up to 2 ms, so a slow generator costs few
        // wake-ups and a fast one little delay.
        auto pause = std::chrono::microseconds(50);
        for (;;) {
            size_t capacity = 0;
            size_t free = 0;
            int state = iso_ring_buffer_get_status(m_ring, &capacity, &free);
            if (state < 0)
                return want;
            // At most half the ring in whole blocks, at least one block: with a 1 MiB ring a
            // request is capped at 512 KiB.
            want = std::min<uint64_t>(want, std::max<size_t>(capacity / 2 / 2048 * 2048, 2048));
            // 1: the generator is still producing; anything else ends the wait.
            if (state != 1 || capacity - free >= want || m_cancelled || m_problem->Failed())
                return want;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(2000));
        }
    }

    bool Finish()
    {
        if (m_finished)
            return true;
        std::string problems;
        {
            std::lock_guard lock(Lock());
            // When DrainMessages reports 3 or more, the image fails, preferring a source problem's
            // own message over the collected text.
            if (DrainMessages(&problems) >= 3) {
                Fail(m_problem->Failed() ? m_problem->Message()
                                         : "Beim Erzeugen des Images traten Fehler auf: " + problems);
                return false;
            }
        }
        if (m_problem->Failed()) {
            Fail(m_problem->Message());
            return false;
        }
        std::string why;
        // Source files are checked again after the last block, so a file changed during the burn
        // fails the burn instead of leaving a mixed image.
        if (!SourcesUnchanged(m_track, &why)) {
            Fail(why);
            return false;
        }
        // Later reads at the end return 0 at once without checking again.
        m_finished = true;
        return true;
    }
    void Fail(const std::string &text)
    {
        // Failure is sticky: every later Read returns -1 and Error keeps the first reason.
        m_failed = true;
        m_error = text;
    }

    ImagePtr m_image;
    ::burn_source *m_ring;
    burn::burn_source *m_source;
    const NeroIsoTrack &m_track;
    std::shared_ptr<SourceProblem> m_problem;
    uint64_t m_size = 0;
    uint64_t m_done = 0;
    std::atomic<bool> m_cancelled{false};
    bool m_failed = false;
    bool m_finished = false;
    std::string m_error;
};

} // namespace

// An empty title becomes "DISC". A longer title is cut to at most 32 bytes without splitting a
// UTF-8 character: if byte 32 is a continuation byte the cut moves back, so a two-byte character
// at bytes 31 and 32 is dropped whole, leaving 31 bytes.
std::string VolumeId(const std::string &title)
{
    std::string id = title.empty() ? std::string("DISC") : title;
    if (id.size() > 32) {
        size_t end = 32;
        while (end > 0 && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80)
            --end;
        id.resize(end);
    }
    return id;
}

bool BuildIsoTree(IsoImage *image, const NeroIsoTrack &track, std::map<std::string, IsoNode *> *oldNodes,
                  const std::shared_ptr<SourceProblem> &problem, std::string *error)
{
    TreeBuilder builder{image, track, oldNodes, problem, error};
    // The Joliet names are fitted only after the whole tree exists, since they depend on the
    // finished folders.
    return builder.Add(iso_image_get_root(image)) && FitJolietTree(image, track.options, error);
}

bool SourcesUnchanged(const NeroIsoTrack &track, std::string *error)
{
    return CheckSources(track.root, error);
}

std::unique_ptr<ImageStream> CreateIsoImage(const NeroIsoTrack &track, std::string *error)
{
    // The lock is held for the whole build, from the new image to the burn source, so no other
    // thread uses libisofs meanwhile.
    std::lock_guard lock(Lock());
    IsoImage *raw = nullptr;
    std::string volume = VolumeId(track.options.volumeName);
    int ret = iso_image_new(volume.c_str(), &raw);
    if (ret < 0) {
        *error = "Das ISO-Image kann nicht angelegt werden: " + IsoError(ret) + ".";
        return nullptr;
    }
    // From here the image and, below, the write options are released by their owners on every
    // early return.
    ImagePtr image(raw);
    iso_image_set_volume_id(raw, volume.c_str());
    iso_image_set_application_id(raw, "QUENDA");
    auto problem = std::make_shared<SourceProblem>();
    if (!BuildIsoTree(raw, track, nullptr, problem, error))
        return nullptr;
    IsoWriteOpts *rawOpts = nullptr;
    ret = iso_write_opts_new(&rawOpts, 0);
    if (ret < 0) {
        *error = "Die Image-Einstellungen können nicht angelegt werden: " + IsoError(ret) + ".";
        return nullptr;
    }
    WriteOptsPtr opts(rawOpts);
    ConfigureIsoOptions(rawOpts, track.options);
    ::burn_source *source = nullptr;
    ret = iso_image_create_burn_source(raw, rawOpts, &source);
    if (ret < 0) {
        std::string problems;
        DrainMessages(&problems);
        *error = "Das ISO-Image kann nicht erzeugt werden: " + IsoError(ret) +
                 (problems.empty() ? std::string(".") : " (" + problems + ")");
        return nullptr;
    }
    // The stream takes over the image, the burn source and the problem record; the track is held
    // by reference and must outlive the stream, since its sources are checked again at the end.
    return std::make_unique<IsoImageStream>(std::move(image), source, track, std::move(problem));
}

} // namespace quenda::rec::burnlib
