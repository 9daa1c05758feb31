// SPDX-License-Identifier: GPL-2.0-or-later
#include "RecorderFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace quenda::test {
namespace {

// Progress callback wired into m_progress. Each reported percentage is appended before the test's
// onProgress hook runs, so MaxPercent already counts it when the hook or OnAborted look. The
// callback always returns TRUE.
BOOL OnProgress(void *data, DWORD percent)
{
    auto *rec = static_cast<Recording *>(data);
    rec->progress.push_back(static_cast<int>(percent));
    if (rec->onProgress)
        rec->onProgress(static_cast<int>(percent));
    return TRUE;
}

BOOL OnAborted(void *data)
{
    auto *rec = static_cast<Recording *>(data);
    if (rec->abortWhen && rec->abortWhen())
        return TRUE;
    // A negative abortAfterPercent (the default -1) switches the threshold off. Otherwise the
    // highest percentage seen so far is compared. Example: with abortAfterPercent 40 and progress
    // {10, 45}, MaxPercent is 45, so the answer is TRUE. Before any report MaxPercent is -1, so
    // even a threshold of 0 stays FALSE.
    return rec->abortAfterPercent >= 0 && rec->MaxPercent() >= rec->abortAfterPercent ? TRUE : FALSE;
}

// Log lines and phase texts go to separate vectors. AllLog joins both, log lines first.
void OnLog(void *data, NERO_TEXT_TYPE, const char *text)
{
    static_cast<Recording *>(data)->log.emplace_back(text);
}

void OnPhase(void *data, const char *text)
{
    static_cast<Recording *>(data)->phases.emplace_back(text);
}

void OnMajorPhase(void *data, NERO_MAJOR_PHASE phase, void *)
{
    static_cast<Recording *>(data)->majorPhases.push_back(phase);
}

// Registered through m_settings rather than m_progress. It runs the test's onIdle hook when one is
// set and always returns FALSE.
BOOL OnIdle(void *data)
{
    auto *rec = static_cast<Recording *>(data);
    if (rec && rec->onIdle)
        rec->onIdle();
    return FALSE;
}

// Every dialog type is recorded before anything else, so tests can check which dialog came first.
// A test's answer hook takes over every type. Without one, only DLG_FILESEL_IMAGE is answered, and
// every other type comes back DLG_RETURN_NOT_HANDLED.
NeroUserDlgInOut OnDialog(void *data, NeroUserDlgInOut type, void *argument)
{
    auto *rec = static_cast<Recording *>(data);
    rec->dialogs.push_back(type);
    if (rec->answer)
        return rec->answer(type, argument);
    if (type == DLG_FILESEL_IMAGE) {
        // An empty imagePath refuses the file selection instead of handing back an empty path.
        if (rec->imagePath.empty())
            return DLG_RETURN_FALSE;
        // snprintf cuts the path to NERO_IMAGE_PATH_MAX bytes including the terminator. The "%s"
        // keeps the path from being read as a format.
        std::snprintf(static_cast<char *>(argument), NERO_IMAGE_PATH_MAX, "%s", rec->imagePath.c_str());
        return DLG_RETURN_TRUE;
    }
    return DLG_RETURN_NOT_HANDLED;
}

} // namespace

const NeroApiTable &Api()
{
    // A function-local static, so the library is opened and bound once per process on the first
    // call. If dlopen fails the exception leaves the static uninitialized, and the next call tries
    // again.
    static NeroApiTable table = [] {
        NeroApiTable t;
        void *library = dlopen(NEROAPI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(std::string("dlopen: ") + dlerror());
// Expands to one assignment per entry of NEROAPI_FUNCTIONS. Each assignment casts the dlsym result
// to the member's function-pointer type, which is built from ret and params.
#define QUENDA_BIND(ret, name, params) t.name = reinterpret_cast<ret(*) params>(dlsym(library, #name));
        NEROAPI_FUNCTIONS(QUENDA_BIND)
#undef QUENDA_BIND
        return t;
    }();
    return table;
}

// Reads the command's standard output to its end in 4096-byte chunks, then reaps the process with
// pclose. status receives the exit code after a normal exit and -1 after death by a signal. If
// popen fails, the empty string is returned and status is left untouched.
std::string Run(const std::string &command, int *status)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    int ret = pclose(pipe);
    if (status)
        *status = WIFEXITED(ret) ? WEXITSTATUS(ret) : -1;
    return output;
}

void WriteFile(const std::string &path, const std::string &content)
{
    // Opening truncates, so WriteFile(path, "") creates or empties a file. Tests use this to blank
    // a virtual disc.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string ReadFile(const std::string &path)
{
    // A file that cannot be opened reads as the empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string &path)
{
    struct stat st
    {};
    // stat follows symbolic links, so a link whose target is missing counts as absent.
    return stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string &path)
{
    struct stat st
    {};
    // -1 separates a missing file from an empty one, which gives 0.
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

int Recording::MaxPercent() const
{
    return progress.empty() ? -1 : *std::max_element(progress.begin(), progress.end());
}

bool Recording::LogContains(const std::string &text) const
{
    // Because log and phases are joined, the text may be found in either of them.
    return AllLog().find(text) != std::string::npos;
}

std::string Recording::AllLog() const
{
    std::string all;
    for (const std::string &line : log)
        all += line + "\n";
    for (const std::string &line : phases)
        all += line + "\n";
    return all;
}

void RecorderTest::SetUp()
{
    // mkdtemp replaces the XXXXXX in place. TearDown relies on this prefix before it deletes the
    // folder.
    char pattern[] = "/tmp/quenda-rec-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    // Cleared so recorders that an earlier test added through AddVirtualRecorder are not seen
    // here.
    unsetenv("QUENDA_VIRTUAL_RECORDERS");
    const NeroApiTable &api = Api();
    WORD a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(api.NeroGetAPIVersionEx(&a, &b, &c, &d, nullptr));
    // The expected version is set after the version query and before the library is initialized.
    ASSERT_TRUE(api.NeroSetExpectedAPIVersionEx(6, 3, 1, 4, nullptr));
    m_settings.nstNeroFilesPath = "";
    m_settings.nstVendor = "";
    m_settings.nstSoftware = "ahead";
    m_settings.nstLanguageFile = "NeroDeu.txt";
    m_settings.nstIdle = {reinterpret_cast<void *>(&OnIdle), &m_rec};
    m_settings.nstUserDialog = {reinterpret_cast<void *>(&OnDialog), &m_rec};
    ASSERT_EQ(api.NeroInit(&m_settings, nullptr), NEROAPI_INIT_OK);
    m_progress.npProgressCallback = &OnProgress;
    m_progress.npAbortedCallback = &OnAborted;
    m_progress.npAddLogLineCallback = &OnLog;
    m_progress.npSetPhaseCallback = &OnPhase;
    m_progress.npSetMajorPhaseCallback = &OnMajorPhase;
    // All callbacks receive &m_rec. Tests reset it with m_rec = Recording{}, which assigns into
    // the same object, so these pointers stay valid for the whole test.
    m_progress.npUserData = &m_rec;
}

void RecorderTest::TearDown()
{
    // Every handle that Open returned is closed before the library is shut down.
    for (NERO_DEVICEHANDLE device : m_devices)
        Api().NeroCloseDevice(device);
    Api().NeroClearErrors();
    Api().NeroDone();
    unsetenv("QUENDA_VIRTUAL_RECORDERS");
    // Deletes only a folder carrying the mkdtemp prefix. An empty m_dir, left when SetUp failed
    // early, never reaches rm -rf.
    if (!m_dir.empty() && m_dir.rfind("/tmp/quenda-rec-", 0) == 0)
        test::Run("rm -rf '" + m_dir + "'");
}

// The disc file is m_dir/name.disc. Each call rewrites the variable with all entries so far, each
// as "name=path,kind;". Example: the second call lists both recorders. With create false the disc
// file is not made.
std::string RecorderTest::AddVirtualRecorder(const std::string &name, const std::string &kind, bool create)
{
    std::string path = m_dir + "/" + name + ".disc";
    if (create)
        WriteFile(path, "");
    m_virtualEntries.push_back(name + "=" + path + "," + kind);
    std::string all;
    for (const std::string &entry : m_virtualEntries)
        all += entry + ";";
    setenv("QUENDA_VIRTUAL_RECORDERS", all.c_str(), 1);
    return path;
}

NERO_DEVICEHANDLE RecorderTest::Open(const std::string &name)
{
    // Only an exact name match is opened. The drive list is freed whether or not a match was
    // found.
    NERO_SCSI_DEVICE_INFOS *drives = Api().NeroGetAvailableDrivesEx(MEDIA_CD, nullptr);
    NERO_DEVICEHANDLE handle = nullptr;
    for (DWORD i = 0; drives && i < drives->nsdisNumDevInfos; ++i) {
        if (name == drives->nsdisDevInfos[i].nsdiDeviceName)
            handle = Api().NeroOpenDevice(&drives->nsdisDevInfos[i]);
    }
    Api().NeroFreeMem(drives);
    // Only a successful open is remembered, so TearDown never closes a null handle.
    if (handle)
        m_devices.push_back(handle);
    return handle;
}

NERO_ISO_ITEM *RecorderTest::FileItem(const std::string &name, const std::string &source)
{
    NERO_ISO_ITEM *item = Api().NeroCreateIsoItemOfSize(592);
    // The strings are duplicated, so the item does not depend on the caller's std::string.
    item->longFileName = strdup(name.c_str());
    item->longSourceFilePath = strdup(source.c_str());
    return item;
}

NERO_ISO_ITEM *RecorderTest::FolderItem(const std::string &name, NERO_ISO_ITEM *firstChild)
{
    NERO_ISO_ITEM *item = Api().NeroCreateIsoItemOfSize(592);
    item->longFileName = strdup(name.c_str());
    item->isDirectory = TRUE;
    // firstChild starts the folder's contents, which are chained through nextItem.
    item->subDirFirstItem = firstChild;
    return item;
}

NEROAPI_BURN_ERROR RecorderTest::BurnTrack(NERO_DEVICEHANDLE device, CNeroIsoTrack *track, DWORD flags,
                                           NERO_CD_STAMP stamp, DWORD speed)
{
    // stamp is null for a new session. A stamp from an import continues the imported session. The
    // media mask admits CD and every DVD kind, so one helper serves every recorder.
    NERO_WRITE_CD write{};
    write.nwcdIsoTrack = track;
    write.nwcdpCDStamp = stamp;
    write.nwcdMediaType = MEDIA_CD | MEDIA_DVD_ANY;
    return Api().NeroBurn(device, NERO_ISO_AUDIO_MEDIA, &write, flags, speed, &m_progress);
}

NEROAPI_BURN_ERROR RecorderTest::BurnImageFile(NERO_DEVICEHANDLE device, const std::string &image, DWORD flags)
{
    NERO_WRITE_IMAGE write{};
    // The pointer into image is valid for the whole call, since the caller's string outlives it.
    write.nwiLongImageFileName = image.c_str();
    write.nwiMediaType = MEDIA_CD | MEDIA_DVD_ANY;
    return Api().NeroBurn(device, NERO_BURN_IMAGE_MEDIA, &write, flags, 0, &m_progress);
}

std::string RecorderTest::ErrorLog()
{
    // The library's text is copied before it is freed. A null log becomes the empty string.
    char *text = Api().NeroGetErrorLog();
    std::string log = text ? text : "";
    Api().NeroFreeMem(text);
    return log;
}

} // namespace quenda::test
