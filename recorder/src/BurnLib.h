// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The one owner of every libburn/libisofs/libisoburn call. Callers use plain C++ types; the
// libraries' headers stay inside the burnlib .cpp files. All entry points take the burnlib
// lock for each library call, never while calling back into the caller.

#include "DriveScan.h"
#include "ImageStream.h"
#include "Internal.h"

#include <functional>
#include <string>
#include <vector>

namespace quenda::rec {
class UdfSessionImage;
}

namespace quenda::rec::burnlib {

void Initialise();
void Shutdown();

// Drives found by libburn, released again before this returns. Busy without scanning while a
// drive is held: a scan then would take the drive from under a running burn or erase.
ScanResult ScanRealDrives(std::vector<Recorder> *found);

struct SessionEntry
{
    int number = 0; // from 1
    uint32_t start = 0;
    uint32_t blocks = 0;
    std::string volumeName;
    // UDF discs: each session is a volume of its own.
    uint32_t udfVds = 0; // its main volume descriptor sequence
    uint32_t end = 0;    // sector after its last one
    bool bridge = false; // with an ISO 9660 tree beside the UDF one
};

struct MediumInfo
{
    bool present = false;
    bool blank = false;
    bool appendable = false; // holds sessions and takes more
    bool closed = false;     // holds sessions and takes no more
    bool erasable = false;
    bool randomAccess = false; // overwritable: sessions are emulated
    std::string profileName;
    DWORD mediaType = 0; // NERO_MEDIA_TYPE bits
    uint32_t totalBlocks = 0;
    uint32_t freeBlocks = 0;
    uint32_t nextWritable = 0;
    std::vector<SessionEntry> sessions;
    bool udf = false;        // the sessions are UDF volumes (with or without ISO 9660 beside them)
    int64_t cutOffFrom = -1; // a write-once virtual disc: the block a killed write began at
};

// The address libburn/libisoburn use for a recorder ("stdio:/file" for virtual ones).
std::string Address(const Recorder &recorder);

bool ReadMedium(const Recorder &recorder, MediumInfo *info, std::string *error);

// Reads the tree of a session (from 1) into NERO_ISO_ITEMs; stamp filled on success. On a UDF
// disc the UDF tree is read when preferUdf, else the ISO 9660 one (bridge discs have both).
NERO_ISO_ITEM *ImportSession(const Recorder &recorder, int session, bool preferUdf, CdStamp *stamp, std::string *error);

// What a long operation tells its caller, always on the calling thread.
struct Feedback
{
    std::function<void(int percent)> progress;
    std::function<bool()> aborted; // polls the caller (aborted and idle callbacks)
    std::function<void(NERO_TEXT_TYPE, const std::string &)> log;
    std::function<void(const std::string &)> phase;
};

enum class Outcome
{
    Ok,
    Failed,
    Aborted,
    NotAllowed
};

struct WriteParams
{
    bool simulate = false;
    bool closeDisc = false; // finalise (not for random-access media)
    bool dao = false;
    bool underrunProtection = true;
    bool eject = false;
    DWORD speedKBs = 0;          // 0: maximum
    uint64_t bytesPerSecond = 0; // a paced virtual recorder's rate; 0: not held back
};

// Writes an ISO 9660 session built from the track (continuing the stamp's session when given)
// to a disc or virtual disc. The caller has checked the medium already.
Outcome WriteIsoSession(const Recorder &recorder, const NeroIsoTrack &track, const CdStamp *stamp,
                        const WriteParams &params, Feedback &feedback, uint32_t capacityBlocks);

// Writes a finished image (UDF, image files) as one track from block 0 / a blank disc.
Outcome WriteStream(const Recorder &recorder, ImageStream &stream, const WriteParams &params, Feedback &feedback);
// Writes a session built for an appendable sequential disc as a new track and session at the
// drive's next writable address, which must be start (the stream's sectors name it).
Outcome AppendStream(const Recorder &recorder, ImageStream &stream, uint32_t start, const WriteParams &params,
                     Feedback &feedback);

// Writes an appended UDF session on random-access media (DVD+RW, DVD-RAM, BD-RE, formatted
// DVD-RW, libburn's stdio: files) at its start sector, then rewrites the head sectors so that
// they name it. Until that last step the disc is the old one. NotAllowed on other media.
Outcome WriteUdfSession(const Recorder &recorder, UdfSessionImage &session, const WriteParams &params,
                        Feedback &feedback);

// Compares every file of the last written session with its source.
Outcome VerifySession(const Recorder &recorder, const NeroIsoTrack &track, Feedback &feedback);
// Compares every local file of the track with the data the newest UDF session of the disc (or
// image file) names for it.
Outcome VerifyUdf(const Recorder *recorder, const std::string &imagePath, const NeroIsoTrack &track,
                  Feedback &feedback);
// Compares the disc from block 0 with a stream (an image burnt as it is).
Outcome VerifyAgainstStream(const Recorder &recorder, ImageStream &stream, Feedback &feedback);

// Blanks a real rewritable disc (quick or full).
bool EraseReal(const Recorder &recorder, bool quick, bool eject, std::string *error);
bool Eject(const Recorder &recorder, bool eject, std::string *error);

// Fresh ISO 9660 image of a track as a stream (libisofs).
std::unique_ptr<ImageStream> CreateIsoImage(const NeroIsoTrack &track, std::string *error);
// Blocks of the session a track with imported entries adds to the ISO 9660 disc it was imported
// from (track.importedMedium), laid out as the burn lays it out; nothing is written.
bool EstimateIsoSession(const NeroIsoTrack &track, uint64_t *blocks, std::string *error);
// Compares the files of an ISO image file with the track's sources.
Outcome VerifyImageFile(const std::string &path, const NeroIsoTrack &track, Feedback &feedback);

} // namespace quenda::rec::burnlib
