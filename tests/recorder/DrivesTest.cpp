// SPDX-License-Identifier: GPL-2.0-or-later
// Handles closed by one thread while another uses them, size estimates against what burns
// write, and the list of real drives kept between scans.
#include "DriveScan.h"
#include "RecorderFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace quenda::test {
namespace {

constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;

std::string Pattern(size_t size, char seed)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char(seed + i * 13 % 241);
    return text;
}

class DrivesTest : public RecorderTest
{
protected:
    NERO_ISO_ITEM *NewFile(const std::string &name, const std::string &content)
    {
        std::string source = m_dir + "/src-" + std::to_string(m_counter++);
        WriteFile(source, content);
        return FileItem(name, source);
    }
    // A few files and a folder; the caller's items come first.
    CNeroIsoTrack *TrackOf(NERO_ISO_ITEM *first, DWORD flags, const char *title)
    {
        NERO_ISO_ITEM **tail = &first;
        while (*tail)
            tail = &(*tail)->nextItem;
        *tail = NewFile("gross.bin", Pattern(700000, 'g'));
        (*tail)->nextItem = FolderItem("Ordner", NewFile("klein.txt", "klein"));
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(first, title, flags);
        Api().NeroFreeIsoItemTree(first);
        return track;
    }
    // The handle is closed by the test itself, not by the fixture.
    void Forget(NERO_DEVICEHANDLE device) { m_devices.erase(std::find(m_devices.begin(), m_devices.end(), device)); }
    int m_counter = 0;
};

// One thread burns while another closes the device and frees the track: the burn finishes with
// a sound disc, and the handle is refused from then on.
TEST_F(DrivesTest, ClosingTheDeviceDuringABurnLetsTheBurnFinish)
{
    struct Case
    {
        const char *recorder;
        bool image;
    };
    for (const Case c : {Case{"Schliessen", false}, Case{"Image Recorder", true}}) {
        SCOPED_TRACE(c.recorder);
        std::string target = c.image ? m_dir + "/geschlossen.iso" : AddVirtualRecorder(c.recorder, "dvd");
        NERO_DEVICEHANDLE device = Open(c.recorder);
        ASSERT_NE(device, nullptr);
        Forget(device);
        if (c.image) {
            ASSERT_EQ(Api().NeroInitImageRecorder(device, target.c_str(), 0, MEDIA_CD, nullptr), 0);
        }
        const std::string content = Pattern(6 << 20, 'z');
        CNeroIsoTrack *track = TrackOf(NewFile("daten.bin", content), NCITEF_CREATE_ISO_FS, "ZU");
        ASSERT_NE(track, nullptr) << ErrorLog();
        m_rec = Recording{};
        bool closed = false;
        m_rec.onProgress = [&](int) {
            if (closed)
                return;
            closed = true;
            std::thread closer([&] {
                Api().NeroCloseDevice(device);
                Api().NeroFreeIsoTrack(track);
                // Set after closing: the burn keeps its own copy of the device.
                Api().NeroInitImageRecorder(device, "/proc/nicht-hier.iso", 0, MEDIA_CD, nullptr);
            });
            closer.join();
        };
        EXPECT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
        EXPECT_TRUE(closed);
        const std::string out = m_dir + "/" + std::to_string(m_counter++) + ".out";
        test::Run("xorriso -osirrox on -indev '" + target + "' -extract /daten.bin '" + out + "' 2>&1");
        EXPECT_TRUE(ReadFile(out) == content) << "the disc lacks the file's content";
        // Every call on the closed handle fails cleanly.
        EXPECT_EQ(Api().NeroIsDeviceReady(device), NDR_ERROR);
        EXPECT_EQ(Api().NeroGetCDInfo(device, 0), nullptr);
        EXPECT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_INVALID_DRIVE);
        EXPECT_EQ(Api().NeroEstimateTrackSize(track, 0, nullptr), -1);
        EXPECT_NE(ErrorLog().find("ungültiges Gerätehandle"), std::string::npos);
    }
}

// Queries on one thread, close on another: each query answers fully or fails, never half.
TEST_F(DrivesTest, QueriesRacingACloseEitherAnswerOrFail)
{
    std::string disc = AddVirtualRecorder("Abfrage", "cd");
    NERO_DEVICEHANDLE device = Open("Abfrage");
    ASSERT_NE(device, nullptr);
    Forget(device);
    CNeroIsoTrack *track = TrackOf(nullptr, NCITEF_CREATE_ISO_FS, "ABFRAGE");
    ASSERT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    Api().NeroFreeIsoTrack(track);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        NERO_DEVICEHANDLE handle = Open("Abfrage");
        ASSERT_NE(handle, nullptr);
        Forget(handle);
        std::atomic<int> answered{0};
        std::atomic<bool> closed{false};
        int afterClose = 0;
        std::thread querier([&] {
            for (;;) {
                bool wasClosed = closed.load();
                NERO_CD_INFO *info = Api().NeroGetCDInfo(handle, 0);
                NERO_SPEED_INFOS *speeds = Api().NeroGetAvailableSpeeds(handle, 0, MEDIA_CD, nullptr);
                NERO_DRIVESTATUS_RESULT status = Api().NeroIsDeviceReady(handle);
                if (info) {
                    EXPECT_EQ(info->ncdiNumTracks, 1u);
                    EXPECT_STREQ(info->ncdiTrackInfos[0].ntiVolumeName, "ABFRAGE");
                }
                if (speeds) {
                    EXPECT_GT(speeds->nsiNumSupportedSpeeds, 0u);
                }
                EXPECT_TRUE(status == NDR_READY || status == NDR_ERROR) << status;
                Api().NeroFreeMem(info);
                Api().NeroFreeMem(speeds);
                if (info && speeds && status == NDR_READY)
                    ++answered;
                if (wasClosed) {
                    // Closed before the calls began: all of them refuse.
                    EXPECT_EQ(info, nullptr);
                    EXPECT_EQ(speeds, nullptr);
                    EXPECT_EQ(status, NDR_ERROR);
                    if (++afterClose >= 2)
                        return;
                }
            }
        });
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (answered.load() < 2 + round && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        Api().NeroCloseDevice(handle);
        closed = true;
        querier.join();
        EXPECT_GE(answered.load(), 2 + round);
    }
}

struct EstimateCase
{
    const char *name;
    DWORD trackFlags;
    DWORD importFlags;
};

const EstimateCase kKinds[] = {
    {"ISO", NCITEF_CREATE_ISO_FS, NIITEF_IMPORT_ISO_ONLY},
    {"ISO+Joliet", NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET, NIITEF_IMPORT_ISO_ONLY},
    {"UDF", NCITEF_CREATE_UDF_FS, NIITEF_IMPORT_UDF | NIITEF_IMPORT_VMS_SESSION},
    {"UDF/ISO", NCITEF_CREATE_UDF_FS | NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET,
     NIITEF_IMPORT_UDF | NIITEF_IMPORT_ISO_ONLY | NIITEF_IMPORT_VMS_SESSION},
};

// The estimate is what the image recorder then writes.
TEST_F(DrivesTest, EstimateIsTheImageSizeForEveryFileSystem)
{
    NERO_DEVICEHANDLE image = Open("Image Recorder");
    ASSERT_NE(image, nullptr);
    for (const EstimateCase &c : kKinds) {
        SCOPED_TRACE(c.name);
        CNeroIsoTrack *track = TrackOf(NewFile("eins.txt", "eins"), c.trackFlags, "SCHAETZUNG");
        ASSERT_NE(track, nullptr) << ErrorLog();
        int64_t estimate = Api().NeroEstimateTrackSize(track, 0, nullptr);
        EXPECT_GT(estimate, 700000 / 2048) << ErrorLog();
        m_rec = Recording{};
        m_rec.imagePath = m_dir + "/" + std::to_string(m_counter++) + ".iso";
        ASSERT_EQ(BurnTrack(image, track, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
        EXPECT_NEAR(double(FileSize(m_rec.imagePath)) / 2048, double(estimate), 2.0);
        Api().NeroFreeIsoTrack(track);
    }
}

// A track with imported entries is estimated as the session it adds: the new data and the new
// file system, not the old data it refers to.
TEST_F(DrivesTest, EstimateOfAContinuedSessionIsWhatTheDiscGrowsBy)
{
    for (const EstimateCase &c : kKinds) {
        SCOPED_TRACE(c.name);
        std::string name = "Weiter" + std::to_string(m_counter++);
        std::string disc = AddVirtualRecorder(name, "dvd");
        NERO_DEVICEHANDLE device = Open(name);
        ASSERT_NE(device, nullptr);
        CNeroIsoTrack *first = TrackOf(NewFile("alt.bin", Pattern(2 << 20, 'a')), c.trackFlags, "EINS");
        ASSERT_EQ(BurnTrack(device, first, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
        Api().NeroFreeIsoTrack(first);

        NERO_CD_STAMP stamp = nullptr;
        NERO_ISO_ITEM *items = Api().NeroImportIsoTrackEx(device, 0, &stamp, c.importFlags);
        ASSERT_NE(items, nullptr) << ErrorLog();
        NERO_ISO_ITEM **tail = &items;
        while (*tail)
            tail = &(*tail)->nextItem;
        *tail = NewFile("neu.bin", Pattern(400000, 'n'));
        CNeroIsoTrack *second = Api().NeroCreateIsoTrackEx(items, "ZWEI", c.trackFlags);
        Api().NeroFreeIsoItemTree(items);
        ASSERT_NE(second, nullptr) << ErrorLog();
        int64_t estimate = Api().NeroEstimateTrackSize(second, 0, nullptr);
        ASSERT_GT(estimate, 400000 / 2048) << ErrorLog();
        EXPECT_LT(estimate, (2 << 20) / 2048) << "the old data is not part of the new session";

        NERO_VMS_INFO *vms = Api().NeroGetVMSInfo(device, 0);
        ASSERT_NE(vms, nullptr);
        const int64_t start = vms->nvmsiNextWritableAddress;
        Api().NeroFreeMem(vms);
        const int64_t before = FileSize(disc) / 2048;
        m_rec = Recording{};
        ASSERT_EQ(BurnTrack(device, second, kBurnFlags, stamp), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
        const int64_t after = FileSize(disc) / 2048;
        EXPECT_NEAR(double(after - std::max(start, before)), double(estimate), 2.0)
            << "before " << before << ", next writable " << start << ", after " << after;

        // Once the disc no longer holds the session, no estimate is made, and the log says why.
        ASSERT_EQ(Api().NeroEraseDisc(device, NEROAPI_ERASE_QUICK, 0, nullptr), 0) << ErrorLog();
        Api().NeroClearErrors();
        EXPECT_EQ(Api().NeroEstimateTrackSize(second, 0, nullptr), -1);
        EXPECT_NE(ErrorLog().find("Die Größe der Datenspur lässt sich nicht schätzen"), std::string::npos)
            << ErrorLog();
        Api().NeroFreeCDStamp(stamp);
        Api().NeroFreeIsoTrack(second);
    }
}

rec::Recorder Drive(const std::string &path)
{
    rec::Recorder drive;
    drive.kind = rec::RecorderKind::Real;
    drive.name = "Laufwerk " + path;
    drive.path = path;
    return drive;
}

// The list of real drives: a failed scan is asked again at the next query, a scan never runs
// while a drive is held, and meanwhile the last good list answers.
TEST(DriveScanCacheTest, FailedAndRefusedScansAreRepeatedAndAnsweredFromTheLastGoodOne)
{
    using rec::ScanResult;
    struct Step
    {
        std::vector<std::string> nodes;
        ScanResult result;                 // what the scan says, when it runs
        std::vector<std::string> found;    // the drives it finds then
        bool scans;                        // whether a scan is expected
        std::vector<std::string> answered; // drives the query lists
        bool failed;
    };
    const std::vector<std::string> one{"/dev/sr0"}, two{"/dev/sr0", "/dev/sr1"};
    const Step steps[] = {
        {one, ScanResult::Failed, {}, true, {}, true},                   // first scan fails: nothing known
        {one, ScanResult::Failed, {}, true, {}, true},                   // asked again, not cached as empty
        {one, ScanResult::Done, one, true, one, false},                  // now it works
        {one, ScanResult::Done, one, false, one, false},                 // same nodes: no scan
        {two, ScanResult::Busy, {}, true, one, false},                   // a burn holds a drive: last good list
        {two, ScanResult::Failed, {}, true, one, true},                  // a failure keeps it too
        {two, ScanResult::Done, two, true, two, false},                  // free again: the new drive appears
        {{"/dev/sr1"}, ScanResult::Busy, {}, true, {"/dev/sr1"}, false}, // a gone node's drive goes
        {{}, ScanResult::Failed, {}, false, {}, false},                  // no nodes: no scan at all
    };
    rec::DriveScanCache cache;
    int n = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(n++);
        bool scanned = false;
        bool failed = false;
        std::vector<rec::Recorder> drives = cache.Drives(
            step.nodes,
            [&](std::vector<rec::Recorder> *found) {
                scanned = true;
                for (const std::string &path : step.found)
                    found->push_back(Drive(path));
                return step.result;
            },
            &failed);
        EXPECT_EQ(scanned, step.scans);
        EXPECT_EQ(failed, step.failed);
        std::vector<std::string> paths;
        for (const rec::Recorder &drive : drives)
            paths.push_back(drive.path);
        EXPECT_EQ(paths, step.answered);
    }
}

} // namespace
} // namespace quenda::test
