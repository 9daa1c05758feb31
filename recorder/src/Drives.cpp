// SPDX-License-Identifier: GPL-2.0-or-later
#include "Drives.h"

#include "BurnLib.h"
#include "DriveScan.h"
#include "Log.h"
#include "TempFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <glob.h>
#include <linux/cdrom.h>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenda::rec {
namespace {

// Names of virtual recorders are kept to at most this many bytes; CutName shortens longer ones to
// this length or a little less, so that the cut falls on a character boundary.
constexpr size_t kMaxName = 63;

// The cast to unsigned char keeps bytes above 127, such as those of UTF-8 characters, from
// reaching tolower as negative values, which it does not accept.
std::string Lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A line about the configuration, logged once per text (the state is read twice a second).
void NoteOnce(const std::string &text, bool warning = false)
{
    // Every text logged so far, across all calls. The mutex lets callers on different threads
    // share the set, and insert returns false for a text already in it, so a repeat is dropped.
    static std::mutex onceMutex;
    static std::set<std::string> reported;
    std::lock_guard lock(onceMutex);
    if (!reported.insert(text).second)
        return;
    if (warning)
        Log::Warning(text);
    else
        Log::Info(text);
}

void WarnOnce(const std::string &text)
{
    // Shares NoteOnce's set, so a text already logged as information is not logged again as a
    // warning.
    NoteOnce(text, true);
}

std::string Trim(const std::string &text)
{
    // Strips spaces, tabs, CR and LF at both ends; an empty or all-blank text gives an empty
    // string, and " a b\r" gives "a b".
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Cuts at a character boundary so a long UTF-8 name stays valid.
std::string CutName(const std::string &name)
{
    if (name.size() <= kMaxName)
        return name;
    size_t end = kMaxName;
    // A byte of the form 10xxxxxx continues a character, so cutting before it would split that
    // character. Step back to its lead byte and cut just before it. With 62 ASCII bytes followed
    // by a two-byte character at offsets 62–63, name[63] is a continuation byte, end becomes 62
    // and 62 bytes remain.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// "4x" as 4; 0 when the text is no speed.
DWORD ParseSpeed(const std::string &text)
{
    // Two to four characters ending in 'x' means one to three digits: "4x" gives 4, "100x" gives
    // 100 and "1000x" is too long. "0x" also gives 0, which callers treat as no speed.
    if (text.size() < 2 || text.size() > 4 || text.back() != 'x')
        return 0;
    DWORD factor = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return 0;
        factor = factor * 10 + DWORD(text[i] - '0');
    }
    return factor;
}

// The speeds a drive of up to factor times the base speed offers (all of them for 0).
std::vector<DWORD> SpeedsUpTo(DWORD base, std::initializer_list<DWORD> factors, DWORD factor)
{
    std::vector<DWORD> speeds;
    // Strict < keeps a limit that is itself listed from appearing twice. With factor 12 the CD
    // table gives 4, 8 and 10 times the base, and the push below adds 12 times the base.
    for (DWORD each : factors) {
        if (factor == 0 || each < factor)
            speeds.push_back(base * each);
    }
    if (factor != 0)
        speeds.push_back(base * factor);
    return speeds;
}

// Reads "Name=/path[,kind][,Nx]". Every check runs before *recorder is touched, so on failure only
// *why is set. An entry without a kind is DVD+RW, and one without a speed has no pace limit.
bool ParseEntry(const std::string &raw, Recorder *recorder, std::string *why)
{
    std::string entry = Trim(raw);
    size_t equals = entry.find('=');
    if (equals == std::string::npos) {
        *why = "es fehlt \"=\"";
        return false;
    }
    std::string name = Trim(entry.substr(0, equals));
    std::string rest = Trim(entry.substr(equals + 1));
    VirtualMedium medium = VirtualMedium::DvdPlusRw;
    DWORD paceFactor = 0;
    // A speed at the end ("Name=/path,kind,4x") holds the writes to that drive speed.
    size_t comma = rest.rfind(',');
    size_t slash = rest.rfind('/');
    // The comma counts only when it follows the last slash, so in "/a,b/disc" it belongs to the
    // path. A tail ending in 'x' is a speed from 1 to 100; any other tail falls through and is
    // read as a kind below. "D=/tmp/d,cd-r,8x" gives pace 8, then kind cd-r, then path "/tmp/d".
    if (comma != std::string::npos && (slash == std::string::npos || comma > slash)) {
        std::string tail = Lower(Trim(rest.substr(comma + 1)));
        if (!tail.empty() && tail.back() == 'x') {
            paceFactor = ParseSpeed(tail);
            if (paceFactor == 0 || paceFactor > 100) {
                *why = "die Geschwindigkeit \"" + tail + "\" ist ungültig (z. B. 4x)";
                return false;
            }
            rest = Trim(rest.substr(0, comma));
            comma = rest.rfind(',');
        }
    }
    // A comma after the last slash names the kind; one inside the folder names is part of the path.
    if (comma != std::string::npos && (slash == std::string::npos || comma > slash)) {
        std::string tail = Lower(Trim(rest.substr(comma + 1)));
        // Built once. The keys are lowercase because the tail was passed through Lower.
        static const std::map<std::string, VirtualMedium> kinds = {
            {"cd", VirtualMedium::CdRw},          {"cd-rw", VirtualMedium::CdRw}, {"dvd", VirtualMedium::DvdPlusRw},
            {"dvd+rw", VirtualMedium::DvdPlusRw}, {"cd-r", VirtualMedium::CdR},   {"dvd-r", VirtualMedium::DvdMinusR}};
        auto known = kinds.find(tail);
        if (known == kinds.end()) {
            *why = "die Art \"" + tail + "\" ist unbekannt (cd, cd-rw, cd-r, dvd, dvd+rw, dvd-r)";
            return false;
        }
        medium = known->second;
        rest = Trim(rest.substr(0, comma));
    }
    // Checked only after the suffixes are stripped. Here the path must merely start with '/';
    // whether the file exists is checked in CurrentRecorders.
    if (name.empty()) {
        *why = "der Name fehlt";
        return false;
    }
    if (rest.empty() || rest[0] != '/') {
        *why = "der Pfad ist nicht absolut";
        return false;
    }
    recorder->kind = RecorderKind::Virtual;
    recorder->name = CutName(name);
    recorder->path = rest;
    recorder->medium = medium;
    recorder->paceFactor = paceFactor;
    recorder->capabilities = NSDI_ALLOWED | NSDI_DAO | NSDI_BUF_UNDERRUN_PROT | NSDI_VIRTUAL_RECORDER;
    // When VirtualCd holds, the recorder gets CD media and the CD speed table. Otherwise DVD-R
    // maps to MEDIA_DVD_M and every other kind to MEDIA_DVD_P, with the DVD speed table.
    if (recorder->VirtualCd()) {
        recorder->mediaSupport = MEDIA_CD;
        recorder->cdSpeeds = SpeedsUpTo(kCdBaseSpeed, {4, 8, 10, 16, 24, 32, 40, 48}, paceFactor);
    } else {
        recorder->mediaSupport = medium == VirtualMedium::DvdMinusR ? MEDIA_DVD_M : MEDIA_DVD_P;
        recorder->dvdSpeeds = SpeedsUpTo(kDvdBaseSpeed, {1, 2, 4, 8, 16}, paceFactor);
    }
    // The text carries the name and the speed, so each recorder's limit is logged once per
    // distinct setting.
    if (paceFactor != 0)
        NoteOnce("Virtueller Rekorder \"" + recorder->name + "\" schreibt höchstens mit " + std::to_string(paceFactor) +
                 "facher Geschwindigkeit (" +
                 (recorder->VirtualCd() ? std::to_string(paceFactor * kCdBaseSpeed) + " KiB/s"
                                        : std::to_string(paceFactor * kDvdBaseSpeed) + " kB/s") +
                 "), wie ein Laufwerk.");
    return true;
}

void ParseList(const std::string &text, const char *separators, const std::string &origin,
               std::vector<Recorder> *recorders)
{
    size_t start = 0;
    // Using <= makes a text with no trailing separator still yield its last entry. After the last
    // entry start passes size() and the loop ends. An empty text yields one empty entry, which is
    // skipped.
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = Trim(text.substr(start, end - start));
        start = end + 1;
        // Blank entries and those starting with '#' are comments and are skipped silently;
        // malformed ones are warned about once each.
        if (entry.empty() || entry[0] == '#')
            continue;
        Recorder recorder;
        std::string why;
        if (!ParseEntry(entry, &recorder, &why)) {
            WarnOnce("Virtueller Rekorder \"" + entry + "\" in " + origin + " wird übergangen: " + why + ".");
            continue;
        }
        // Duplicates are matched by path and the first entry wins. Since the environment is parsed
        // before the file, its entries take precedence over the file's.
        bool duplicate = false;
        for (const Recorder &known : *recorders)
            duplicate = duplicate || known.path == recorder.path;
        if (!duplicate)
            recorders->push_back(std::move(recorder));
    }
}

std::string LibraryFolder()
{
    Dl_info info{};
    // dladdr on this function's own address names the file that holds this code, a shared library
    // or the program. The result is empty when that is unknown and "." when the name has no slash.
    if (dladdr(reinterpret_cast<void *>(&LibraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::string file = info.dli_fname;
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

bool IsRegularFile(const std::string &path)
{
    struct stat st
    {};
    // stat follows symbolic links, so a link to a regular file passes.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> OpticalDeviceNodes()
{
    std::vector<std::string> nodes;
    glob_t found{};
    // glob returns its matches sorted, so the list comes in a fixed order. This matters because
    // DriveScanCache compares node lists element by element. No match leaves the list empty, and
    // globfree is safe on the zero-initialised result.
    if (glob("/dev/sr[0-9]*", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            nodes.emplace_back(found.gl_pathv[i]);
    }
    globfree(&found);
    return nodes;
}

std::vector<Recorder> RealDrives()
{
    // One cache for the whole process, so scans are skipped while the set of /dev/sr nodes stays
    // the same. complained lets a run of failures be reported once.
    static DriveScanCache cache;
    static std::atomic<bool> complained{false};
    bool failed = false;
    std::vector<Recorder> drives = cache.Drives(OpticalDeviceNodes(), burnlib::ScanRealDrives, &failed);
    // One line per run of failures: the state is read twice a second and each read tries again.
    if (failed && !complained.exchange(true))
        Log::Warning("Die Suche nach Laufwerken ist fehlgeschlagen; sie wird bei der nächsten Abfrage wiederholt.");
    else if (!failed)
        complained = false;
    return drives;
}

Recorder ImageRecorder()
{
    // Always available: CurrentRecorders appends it last, whatever drives and virtual recorders
    // exist.
    Recorder recorder;
    recorder.kind = RecorderKind::Image;
    recorder.name = "Image Recorder";
    recorder.capabilities = NSDI_ALLOWED | NSDI_DAO | NSDI_IMAGE_RECORDER;
    recorder.mediaSupport = MEDIA_CD | MEDIA_DVD_ANY;
    return recorder;
}

bool WriteZeros(int fd, off_t offset, size_t length)
{
    // pwrite may write less than asked, so offset and length advance by what it reports. A result
    // of zero or less ends with false rather than looping forever.
    static const std::vector<char> zeros(64 * 1024, 0);
    while (length > 0) {
        size_t chunk = std::min(length, zeros.size());
        ssize_t done = pwrite(fd, zeros.data(), chunk, offset);
        if (done <= 0)
            return false;
        offset += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

} // namespace

std::vector<Recorder> ConfiguredVirtualRecorders()
{
    std::vector<Recorder> recorders;
    // The environment variable separates entries with ';' or a newline. The file below uses only
    // newlines, so a ';' inside it stays part of its entry. A missing file is not an error.
    if (const char *env = std::getenv("QUENDA_VIRTUAL_RECORDERS"))
        ParseList(env, ";\n", "QUENDA_VIRTUAL_RECORDERS", &recorders);
    std::string file = LibraryFolder() + "/virtual-recorders.conf";
    std::ifstream in(file);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        ParseList(text.str(), "\n", file, &recorders);
    }
    return recorders;
}

std::vector<Recorder> CurrentRecorders()
{
    // Order: real drives, then each virtual recorder whose disc file is currently a regular file,
    // then the image recorder. Virtual recorders whose file is missing are left out here without a
    // message.
    std::vector<Recorder> recorders = RealDrives();
    for (Recorder &recorder : ConfiguredVirtualRecorders()) {
        if (IsRegularFile(recorder.path))
            recorders.push_back(std::move(recorder));
    }
    recorders.push_back(ImageRecorder());
    return recorders;
}

std::string RecorderSignature(const std::vector<Recorder> &recorders)
{
    std::string signature;
    for (const Recorder &recorder : recorders)
        signature += std::to_string(static_cast<int>(recorder.kind)) + '|' + recorder.name + '|' + recorder.path + '\n';
    return signature;
}

NERO_DRIVESTATUS_RESULT DriveStatus(const Recorder &recorder)
{
    switch (recorder.kind) {
    case RecorderKind::Image:
        return NDR_READY;
    case RecorderKind::Virtual: {
        struct stat st
        {};
        // A virtual disc whose file is gone or is not a regular file counts as a missing drive.
        // Otherwise the state file decides tray and disc, and a loaded disc is ready only when the
        // file can be both read and written.
        if (stat(recorder.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return NDR_GONE;
        VirtualState state = ReadVirtualState(recorder);
        if (state.trayOpen)
            return NDR_TRAY_OPEN;
        if (state.disc == VirtualState::Disc::None)
            return NDR_NO_DISC;
        if (state.disc == VirtualState::Disc::Reading)
            return NDR_READING;
        return access(recorder.path.c_str(), R_OK | W_OK) == 0 ? NDR_READY : NDR_ERROR;
    }
    case RecorderKind::Real:
        break;
    }
    // The tray state without grabbing the drive (a grab is exclusive and spins the disc).
    int fd = open(recorder.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENXIO || errno == ENODEV ? NDR_GONE : NDR_ERROR;
    int status = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    close(fd);
    // Negative results from a failed ioctl land in the default case as errors.
    switch (status) {
    case CDS_DISC_OK:
        return NDR_READY;
    case CDS_NO_DISC:
        return NDR_NO_DISC;
    case CDS_TRAY_OPEN:
        return NDR_TRAY_OPEN;
    case CDS_DRIVE_NOT_READY:
        return NDR_READING;
    case CDS_NO_INFO:
        return NDR_NO_DISC_NOT_READY;
    default:
        return NDR_ERROR;
    }
}

std::string LastingWriteProblem(const Recorder &recorder)
{
    // Only permission refusals and read-only file systems count as lasting, since waiting will not
    // change them. Every other failure returns an empty text, the same as success.
    const auto lasting = [](int error) { return error == EACCES || error == EPERM || error == EROFS; };
    if (recorder.kind == RecorderKind::Virtual) {
        if (access(recorder.path.c_str(), R_OK | W_OK) == 0)
            return std::string();
        const int error = errno;
        if (!lasting(error))
            return std::string();
        return "Die Disk-Datei \"" + recorder.path + "\" des virtuellen Rekorders \"" + recorder.name +
               "\" kann nicht beschrieben werden: " + Log::ErrnoText(error) +
               ". Auf sie wird nicht gewartet und nichts gebrannt.";
    }
    if (recorder.kind != RecorderKind::Real)
        return std::string();
    // A non-blocking read-write open tests the write permission of the node without needing a disc
    // in the drive.
    int fd = open(recorder.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return std::string();
    }
    const int error = errno;
    if (!lasting(error))
        return std::string();
    return "Das Laufwerk \"" + recorder.path + "\" darf nicht beschrieben werden: " + Log::ErrnoText(error) +
           ". Schreibrecht gibt unter Debian die Gruppe cdrom.";
}

void FillDeviceInfo(const Recorder &recorder, NERO_MEDIA_TYPE media, NERO_SCSI_DEVICE_INFO *info)
{
    std::memset(info, 0, sizeof *info);
    // The buffer was zeroed and at most size-1 bytes are copied, so the name and path stay
    // terminated even when cut.
    std::strncpy(info->nsdiDeviceName, recorder.name.c_str(), sizeof info->nsdiDeviceName - 1);
    std::strncpy(info->nsdiDevicePath, recorder.path.c_str(), sizeof info->nsdiDevicePath - 1);
    info->nsdiDevType = NEA_SCSI_DEVTYPE_WORM;
    info->nsdiCapabilities = recorder.capabilities;
    info->nsdiMediaSupport = recorder.mediaSupport;
    // Media counts as DVD only when it has DVD bits and no CD bits; mixed or empty media falls
    // back to the CD table and base.
    bool dvd = (media & MEDIA_DVD_ANY) != 0 && (media & MEDIA_CD) == 0;
    const std::vector<DWORD> &speeds = dvd ? recorder.dvdSpeeds : recorder.cdSpeeds;
    DWORD base = dvd ? kDvdBaseSpeed : kCdBaseSpeed;
    // Write and read tables get the same list, each capped at NERO_MAX_SPEEDS entries. The factor
    // is the speed divided by the base, so four times kCdBaseSpeed is listed as 4.
    for (NERO_SPEED_INFOS *table : {&info->nsdiWriteSpeeds, &info->nsdiReadSpeeds}) {
        table->nsiBaseSpeedKBs = base;
        for (DWORD speed : speeds) {
            if (table->nsiNumSupportedSpeeds >= NERO_MAX_SPEEDS)
                break;
            table->nsiSupportedSpeedsKBs[table->nsiNumSupportedSpeeds] = speed;
            table->nsiSupportedSpeeds[table->nsiNumSupportedSpeeds] = speed / base;
            ++table->nsiNumSupportedSpeeds;
        }
    }
}

namespace {

bool ParseWrite(const std::string &value, std::optional<VirtualState::Write> *write)
{
    VirtualState::Write parsed;
    std::istringstream in(value);
    // Expects three whitespace-separated numbers: the first block, the pid and its start time.
    // Trailing text is ignored. On failure *write is left as it was and the line is warned about.
    if (!(in >> parsed.fromBlock >> parsed.pid >> parsed.started) || parsed.pid <= 0)
        return false;
    *write = parsed;
    return true;
}

// The start time of a live process (clock ticks after boot, /proc/PID/stat field 22); nothing
// for one that is gone or a zombie.
std::optional<unsigned long long> ProcessStart(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return std::nullopt;
    // The process name in parentheses may itself contain spaces or ')', so fields are split after
    // the last ')'. The first field after it is field 3, the state.
    const size_t name = stat.rfind(')');
    if (name == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(name + 1));
    std::string field;
    unsigned long long start = 0;
    // A stat line with fewer than 22 fields leaves start at 0.
    for (int number = 3; number <= 22 && fields >> field; ++number) {
        if (number == 3 && field == "Z")
            return std::nullopt;
        if (number == 22)
            start = std::stoull(field);
    }
    return start;
}

} // namespace

std::string VirtualStatePath(const Recorder &recorder)
{
    return recorder.path + ".state";
}

// Missing lines and a missing file keep VirtualState's defaults. Keys and values are lowercased, a
// later line overrides an earlier one, and a line without '=' is used whole as the key.
VirtualState ReadVirtualState(const Recorder &recorder)
{
    VirtualState state;
    std::string path = VirtualStatePath(recorder);
    std::ifstream in(path);
    std::string line;
    while (in && std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        size_t equals = line.find('=');
        std::string key = equals == std::string::npos ? line : Lower(Trim(line.substr(0, equals)));
        std::string value = equals == std::string::npos ? std::string() : Lower(Trim(line.substr(equals + 1)));
        bool understood = true;
        if (key == "tray" && (value == "open" || value == "closed"))
            state.trayOpen = value == "open";
        else if (key == "disc" && value == "none")
            state.disc = VirtualState::Disc::None;
        else if (key == "disc" && value == "loaded")
            state.disc = VirtualState::Disc::Loaded;
        else if (key == "disc" && value == "reading")
            state.disc = VirtualState::Disc::Reading;
        else if (key == "finalized" && (value == "yes" || value == "no"))
            state.finalized = value == "yes";
        else if (key == "writing")
            understood = ParseWrite(value, &state.writing);
        else
            understood = false;
        if (!understood)
            WarnOnce("Die Zeile \"" + line + "\" in " + path + " wird übergangen.");
    }
    return state;
}

bool WriteVirtualState(const Recorder &recorder, const VirtualState &state, std::string *error)
{
    std::string path = VirtualStatePath(recorder);
    std::ostringstream out;
    out << "# Zustand des virtuellen Rekorders \"" << recorder.name << "\"\n"
        << "tray=" << (state.trayOpen ? "open" : "closed") << "\n"
        << "disc="
        << (state.disc == VirtualState::Disc::None      ? "none"
            : state.disc == VirtualState::Disc::Reading ? "reading"
                                                        : "loaded")
        << "\n"
        << "finalized=" << (state.finalized ? "yes" : "no") << "\n";
    // The writing line is written only while a mark is set, so clearing the mark removes the line.
    if (state.writing)
        out << "writing=" << state.writing->fromBlock << " " << state.writing->pid << " " << state.writing->started
            << "\n";
    const std::string text = out.str();
    TempFile temp;
    std::string cause;
    if (!temp.Create(path, &cause)) {
        *error = "Der Zustand des virtuellen Rekorders kann nicht in \"" + path + "\" gespeichert werden: " + cause;
        return false;
    }
    const ssize_t written = write(temp.Fd(), text.data(), text.size());
    // A short write does not set errno, so ENOSPC is supplied to give the message a cause.
    if (written >= 0 && written != static_cast<ssize_t>(text.size()))
        errno = ENOSPC;
    // The temporary file is committed only after the whole text was written.
    if (written != static_cast<ssize_t>(text.size()) || !temp.Commit(path)) {
        *error = "Der Zustand des virtuellen Rekorders kann nicht in \"" + path +
                 "\" gespeichert werden: " + Log::ErrnoText(errno) + ".";
        return false;
    }
    return true;
}

std::optional<uint32_t> CutOffWrite(const Recorder &recorder, const VirtualState &state)
{
    if (!recorder.WriteOnce() || !state.writing)
        return std::nullopt;
    const std::optional<unsigned long long> started = ProcessStart(state.writing->pid);
    // Same pid with the same start time means the marked writer is still running. A pid reused by
    // another process has a different start time, and that write counts as broken off.
    if (started && *started == state.writing->started)
        return std::nullopt;
    struct stat st
    {};
    // A cut-off write is reported only when the file grew past the marked block. With fromBlock
    // 100, a file of 204800 bytes gives nothing and one of 204801 bytes gives 100.
    if (stat(recorder.path.c_str(), &st) != 0 || st.st_size <= off_t(state.writing->fromBlock) * 2048)
        return std::nullopt;
    return state.writing->fromBlock;
}

bool VirtualWriteMark::Begin(const Recorder &recorder, std::string *error)
{
    // Clears any earlier mark first, so one object holds at most one mark.
    End();
    if (!recorder.WriteOnce())
        return true;
    struct stat st
    {};
    if (stat(recorder.path.c_str(), &st) != 0) {
        *error = "Die Datei \"" + recorder.path + "\" des virtuellen Rekorders fehlt: " + Log::ErrnoText(errno) + ".";
        return false;
    }
    VirtualState state = ReadVirtualState(recorder);
    state.writing =
        VirtualState::Write{uint32_t((st.st_size + 2047) / 2048), long(getpid()), ProcessStart(getpid()).value_or(0)};
    if (!WriteVirtualState(recorder, state, error))
        return false;
    // Only a pointer is kept, so the recorder must outlive the mark until End runs.
    m_recorder = &recorder;
    return true;
}

void VirtualWriteMark::End()
{
    if (!m_recorder)
        return;
    // Re-reading keeps any tray or disc change made since Begin; only the writing line is dropped.
    // Failures are logged, not returned.
    VirtualState state = ReadVirtualState(*m_recorder);
    state.writing.reset();
    std::string error;
    if (!WriteVirtualState(*m_recorder, state, &error))
        Log::Error(error);
    m_recorder = nullptr;
}

bool EraseVirtual(const Recorder &recorder, bool quick, std::string *error)
{
    int fd = open(recorder.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = "Die Datei \"" + recorder.path +
                 "\" des virtuellen Rekorders kann nicht geöffnet werden: " + Log::ErrnoText(errno) + ".";
        return false;
    }
    bool ok = true;
    if (quick) {
        // Every place a reader looks for a file system: the system area and volume descriptors,
        // the emulated table of contents' first session, and the UDF anchors.
        struct stat st
        {};
        fstat(fd, &st);
        // The first 64 blocks are zeroed, block 256 only when the file extends past it, and the
        // last 257 blocks only in files over 512 blocks. A 1000-block file has blocks 743 to 999
        // zeroed.
        ok = WriteZeros(fd, 0, 64 * 2048) && (st.st_size <= 256 * 2048 || WriteZeros(fd, 256 * 2048, 2048));
        if (ok && st.st_size > 512 * 2048)
            ok = WriteZeros(fd, (st.st_size / 2048 - 257) * 2048, 257 * 2048);
        if (ok && st.st_size > 0)
            ok = ftruncate(fd, std::max<off_t>(st.st_size, 64 * 2048)) == 0;
    } else {
        // A full erase empties the file completely.
        ok = ftruncate(fd, 0) == 0;
    }
    if (ok)
        ok = fsync(fd) == 0;
    // close may change errno, so the cause of the failure is saved before it.
    int savedErrno = errno;
    close(fd);
    if (!ok)
        *error = "Der virtuelle Datenträger \"" + recorder.path +
                 "\" konnte nicht gelöscht werden: " + Log::ErrnoText(savedErrno) + ".";
    return ok;
}

} // namespace quenda::rec
