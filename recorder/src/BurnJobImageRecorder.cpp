// SPDX-License-Identifier: GPL-2.0-or-later
// The burn job on the image recorder: a data track written into an image file, and that file verified.
#include "BurnJobPrivate.h"
#include "BurnLib.h"
#include "ImageFile.h"
#include "UdfImage.h"

#include <cctype>
#include <vector>

namespace quenda::rec {

// A path set on the device wins. Otherwise the user is asked through DLG_FILESEL_IMAGE, and false
// means they declined or left the name empty, which the caller reports as a user abort.
bool Job::ImagePath(std::string *path)
{
    if (!m_device->imagePath.empty()) {
        *path = m_device->imagePath;
        return true;
    }
    std::vector<char> buffer(NERO_IMAGE_PATH_MAX, '\0');
    int answer = AskUser(DLG_FILESEL_IMAGE, buffer.data());
    // Forces a terminator, so a reply that fills the whole buffer still becomes a bounded string.
    buffer.back() = '\0';
    if (answer != DLG_RETURN_TRUE || buffer[0] == '\0')
        return false;
    *path = buffer.data();
    return true;
}

// The UDF option selects the UDF image builder; any other track is built as an ISO image by
// burnlib. On a null result, error carries the reason.
std::unique_ptr<ImageStream> Job::MakeStream(const NeroIsoTrack &track, std::string *error, bool *notAllowed)
{
    *notAllowed = false;
    if (!track.options.udf)
        return burnlib::CreateIsoImage(track, error);
    return CreateUdfImage(track.root, track.options, error);
}

NEROAPI_BURN_ERROR Job::WriteImageFile(ImageStream &stream, const NeroIsoTrack *track, bool simulate, bool write)
{
    // A simulation streams the image with no target file, so every byte is produced and reported
    // as progress but nothing is stored. Asking to write after it fails, because the consumed
    // stream must be rebuilt first.
    if (simulate) {
        Phase("Simulation läuft");
        Outcome outcome = WriteStreamToFile(stream, nullptr, m_feedback);
        if (outcome != Outcome::Ok)
            return Result(outcome);
        AddLog(NERO_TEXT_INFO, "Die Simulation war erfolgreich.");
        if (!write)
            return Done();
        return Fail(NEROAPI_BURN_FAILED, "Nach einer Simulation muss die Zusammenstellung neu erzeugt werden.");
    }
    std::string path;
    if (!ImagePath(&path))
        return Fail(NEROAPI_BURN_USER_ABORT, "Es wurde kein Name für die Image-Datei gewählt.");
    // The extension test works on a lowered copy, so "Backup.NRG" matches as "backup.nrg". It only
    // logs a note, and the content is written as plain ISO.
    std::string lower = path;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".nrg") == 0)
        AddLog(NERO_TEXT_INFO, "Die Image-Datei wird im ISO-Format geschrieben (ohne NRG-Kopf).");
    int64_t free = FreeBytesFor(path);
    // A negative free count means unknown, and then the check is skipped. Otherwise 1 MiB of
    // headroom is required: a 700 MiB image needs at least 701 MiB free.
    if (free >= 0 && static_cast<uint64_t>(free) < stream.Size() + (1 << 20)) {
        AskUser(DLG_NO_SPACE_FOR_IMAGE, nullptr);
        return Fail(NEROAPI_BURN_FAILED, "Für das Image (" + std::to_string(stream.Size() / 1048576) +
                                             " MB) ist auf dem Ziellaufwerk nicht genügend Platz (" +
                                             std::to_string(free / 1048576) + " MB frei).");
    }
    Phase("Schreibe Image-Datei \"" + path + "\"");
    Outcome outcome = WriteStreamToFile(stream, &path, m_feedback);
    if (outcome != Outcome::Ok)
        return Result(outcome);
    AddLog(NERO_TEXT_INFO,
           "Die Image-Datei \"" + path + "\" wurde geschrieben (" + std::to_string(stream.Size()) + " Bytes).");
    // Verification runs only with NBF_VERIFY and a track. UDF is checked first, and ISO is checked
    // only if UDF passed, so a track with both options is verified both ways.
    if ((m_flags & NBF_VERIFY) && track) {
        MajorPhase(NERO_PHASE_VERIFY_COMPILATION);
        Phase("Überprüfe die geschriebenen Daten");
        Outcome verified = Outcome::Ok;
        if (track->options.udf)
            verified = burnlib::VerifyUdf(nullptr, path, *track, m_feedback);
        if (verified == Outcome::Ok && track->options.iso)
            verified = burnlib::VerifyImageFile(path, *track, m_feedback);
        if (verified != Outcome::Ok)
            return Result(verified);
    }
    return Done();
}

// With both simulate and writeReal, the first call only simulates. The stream is then rebuilt,
// because the first was read to its end, and written for real; a failed rebuild is always reported
// as NEROAPI_BURN_FAILED.
NEROAPI_BURN_ERROR Job::BurnToImageRecorder(const NeroIsoTrack &track, bool simulate, bool writeReal)
{
    std::string error;
    bool notAllowed = false;
    std::unique_ptr<ImageStream> stream = MakeStream(track, &error, &notAllowed);
    if (!stream)
        return Fail(notAllowed ? NEROAPI_BURN_FUNCTION_NOT_ALLOWED : NEROAPI_BURN_FAILED, error);
    NEROAPI_BURN_ERROR result = WriteImageFile(*stream, &track, simulate, writeReal && !simulate);
    // Ends here on any failure, and also on success unless a simulation has to be followed by the
    // real write.
    if (result != NEROAPI_BURN_OK || !(simulate && writeReal))
        return result;
    stream = MakeStream(track, &error, &notAllowed);
    if (!stream)
        return Fail(NEROAPI_BURN_FAILED, error);
    return WriteImageFile(*stream, &track, false, true);
}

} // namespace quenda::rec
