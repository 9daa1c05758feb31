// SPDX-License-Identifier: GPL-2.0-or-later
// The size of a session continuing an ISO 9660 disc, measured the way the burn prepares it:
// libisoburn lays out the new tree over the imported one and is stopped before it writes.
#include "BurnLib.h"
#include "Burnia.h"

#include <algorithm>

namespace quenda::rec::burnlib {

using namespace ::burn; // libburn's C interface, which C++ sees inside this namespace
namespace {

std::string Because(const std::string &problems)
{
    return problems.empty() ? std::string(".") : ": " + problems;
}

} // namespace

bool EstimateIsoSession(const NeroIsoTrack &track, uint64_t *blocks, std::string *error)
{
    Initialise();
    std::lock_guard lock(Lock());
    Drive drive;
    if (!drive.Acquire(track.importedMedium, 0, error))
        return false;
    burn_drive *d = drive.Get();
    if (isoburn_disc_get_status(d) != BURN_DISC_APPENDABLE) {
        *error = "Der Datenträger mit den importierten Dateien nimmt keine weitere Session auf.";
        return false;
    }
    int number = 0;
    for (const SessionEntry &entry : ReadToc(d)) {
        if (entry.start == track.importedSessionStart)
            number = entry.number;
    }
    if (number == 0) {
        *error = "Der eingelegte Datenträger enthält die importierte Session nicht mehr.";
        return false;
    }
    std::string session = std::to_string(number);
    isoburn_set_msc1(d, 1, session.data(), 0);
    std::string problems;
    ImagePtr image = ReadMediumTree(d, &problems);
    if (!image) {
        *error = "Das Dateisystem des Datenträgers kann nicht gelesen werden" + Because(problems);
        return false;
    }
    bool built = BuildSessionTree(image.get(), track, true, std::make_shared<SourceProblem>(), error);
    if (!built)
        return false;
    GenOptsPtr gen = SessionOptions(track.options);
    burn_disc *rawDisc = nullptr;
    if (isoburn_prepare_disc(d, &rawDisc, gen.get()) <= 0 || !rawDisc) {
        problems.clear();
        DrainMessages(&problems);
        *error = "Die Größe der neuen Session lässt sich nicht ermitteln" + Because(problems);
        return false;
    }
    std::unique_ptr<burn_disc, DiscDeleter> disc(rawDisc);
    *blocks = static_cast<uint64_t>(std::max(burn_disc_get_sectors(rawDisc), 0));
    // Nothing is written: the image generator stops and the drive stays as it was.
    isoburn_cancel_prepared_write(d, nullptr, 0);
    DrainMessages();
    return true;
}

} // namespace quenda::rec::burnlib
