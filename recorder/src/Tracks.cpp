// SPDX-License-Identifier: GPL-2.0-or-later
#include "Tracks.h"

#include "BurnLib.h"
#include "Drives.h"
#include "Log.h"
#include "UdfImage.h"

#include <algorithm>
#include <sys/stat.h>

namespace quenda::rec {
namespace {

// The next session of the UDF disc the imported entries came from, laid out as the burn lays it
// out (only virtual recorders continue UDF discs).
bool UdfSessionBlocks(const NeroIsoTrack &track, uint64_t *blocks, std::string *error)
{
    // Only configured virtual recorders are searched; the one whose address equals the track's
    // imported medium holds the disc to continue.
    std::vector<Recorder> recorders = ConfiguredVirtualRecorders();
    auto recorder = std::find_if(recorders.begin(), recorders.end(), [&](const Recorder &candidate) {
        return burnlib::Address(candidate) == track.importedMedium;
    });
    if (recorder == recorders.end()) {
        *error = "UDF-Datenträger lassen sich nur in virtuellen Rekordern fortsetzen.";
        return false;
    }
    burnlib::MediumInfo info;
    if (!burnlib::ReadMedium(*recorder, &info, error))
        return false;
    // The disc must still be UDF and end with the very session the entries were imported from, or
    // the new session could not follow it.
    if (!info.udf || info.sessions.empty() || info.sessions.back().start != track.importedSessionStart) {
        *error = "Der Datenträger in \"" + recorder->name +
                 "\" enthält die importierte Session nicht als seine letzte; sie kann nicht fortgesetzt werden.";
        return false;
    }
    struct stat st
    {};
    // The recorder's backing file length in 2048-byte blocks, rounded up (5000 bytes give 3); 0 if
    // stat fails.
    uint64_t fileBlocks = stat(recorder->path.c_str(), &st) == 0 ? (uint64_t(st.st_size) + 2047) / 2048 : 0;
    UdfAppendPoint point;
    // The later of the next writable block and the file's end, rounded up to a multiple of 32:
    // 1000 gives 1024, while 1024 stays 1024.
    point.start = uint32_t((std::max<uint64_t>(info.nextWritable, fileBlocks) + 31) / 32 * 32);
    // The new session is numbered one past the last and chains to that session's volume descriptor
    // sequence.
    point.number = uint32_t(info.sessions.back().number + 1);
    point.previousVds = info.sessions.back().udfVds;
    point.discPath = recorder->path;
    // The session is built but never written; only its size is used.
    std::unique_ptr<UdfSessionImage> session = CreateUdfSession(track.root, track.options, point, error);
    if (!session)
        return false;
    *blocks = (session->Size() + 2047) / 2048;
    return true;
}

} // namespace

int64_t EstimateTrackBlocks(const NeroIsoTrack &track)
{
    std::string error;
    uint64_t blocks = 0;
    bool estimated = false;
    RunWhileIdle([&] {
        if (track.hasImported) {
            // With imported entries only the new session is sized, by the UDF or the ISO path as
            // the options choose.
            estimated = track.options.udf ? UdfSessionBlocks(track, &blocks, &error)
                                          : burnlib::EstimateIsoSession(track, &blocks, &error);
        } else {
            // Without imported entries the whole image is built, and only its byte size is read
            // before the stream goes at scope end.
            std::unique_ptr<ImageStream> stream = track.options.udf ? CreateUdfImage(track.root, track.options, &error)
                                                                    : burnlib::CreateIsoImage(track, &error);
            estimated = stream != nullptr;
            if (stream)
                blocks = (stream->Size() + 2047) / 2048;
        }
    });
    if (!estimated) {
        Log::Error("Die Größe der Datenspur lässt sich nicht schätzen: " + error);
        return -1;
    }
    return static_cast<int64_t>(blocks);
}

} // namespace quenda::rec
