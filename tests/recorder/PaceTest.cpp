// SPDX-License-Identifier: GPL-2.0-or-later
// Virtual recorders that write at a drive's speed, and the idle callback during long calls.
#include "RecorderFixture.h"

#include <algorithm>
#include <chrono>

namespace quenda::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT;

// Looks a device up by name in a list from NeroGetAvailableDrivesEx; a null list or no match gives
// nullptr, which WriteSpeeds turns into an empty list.
const NERO_SCSI_DEVICE_INFO *Find(const NERO_SCSI_DEVICE_INFOS *list, const std::string &name)
{
    for (DWORD i = 0; list && i < list->nsdisNumDevInfos; ++i) {
        if (name == list->nsdisDevInfos[i].nsdiDeviceName)
            return &list->nsdisDevInfos[i];
    }
    return nullptr;
}

// Copies the offered write speeds in KB/s in the list's order; a null device gives an empty
// vector.
std::vector<DWORD> WriteSpeeds(const NERO_SCSI_DEVICE_INFO *info)
{
    std::vector<DWORD> speeds;
    for (DWORD i = 0; info && i < info->nsdiWriteSpeeds.nsiNumSupportedSpeeds; ++i)
        speeds.push_back(info->nsdiWriteSpeeds.nsiSupportedSpeedsKBs[i]);
    return speeds;
}

// When the idle callback ran, from the start of a call to its end.
class IdleClock
{
public:
    // Takes over m_rec.onIdle, so only the newest IdleClock on a recording gets the calls, and it
    // must stay alive while the recording can still call idle.
    explicit IdleClock(Recording &rec) : m_rec(rec)
    {
        m_rec.onIdle = [this] { m_calls.push_back({Clock::now(), PhaseNow()}); };
    }
    void Start() { m_start = Clock::now(); }
    void Stop() { m_end = Clock::now(); }
    // Counts the idle calls made while the given phase was the last major phase reported; calls
    // before any phase are stored as -1.
    int CallsIn(int majorPhase) const
    {
        return int(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call &c) { return c.phase == majorPhase; }));
    }
    size_t Calls() const { return m_calls.size(); }
    // The longest stretch of the call without an idle callback, in ms.
    long LongestGap() const
    {
        // Gaps run from Start to the first call, between calls and from the last call to Stop, so
        // both Start and Stop must have been called; with no calls the gap is the whole time.
        // Start at 0, calls at 300 and 1200 ms, Stop at 1500: gaps 300, 900 and 300, result 900.
        Clock::time_point last = m_start;
        Clock::duration longest{};
        for (const Call &call : m_calls) {
            longest = std::max(longest, call.when - last);
            last = call.when;
        }
        longest = std::max(longest, m_end - last);
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count());
    }
    double Seconds() const { return std::chrono::duration<double>(m_end - m_start).count(); }

private:
    struct Call
    {
        Clock::time_point when;
        int phase;
    };
    int PhaseNow() const { return m_rec.majorPhases.empty() ? -1 : m_rec.majorPhases.back(); }
    Recording &m_rec;
    std::vector<Call> m_calls;
    Clock::time_point m_start, m_end;
};

class PaceTest : public RecorderTest
{
protected:
    std::string BigFile(const std::string &name, int megabytes)
    {
        const std::string path = m_dir + "/" + name;
        // head -c with the M suffix writes that many MiB of random bytes.
        test::Run("head -c " + std::to_string(megabytes) + "M /dev/urandom > '" + path + "'");
        return path;
    }
    CNeroIsoTrack *Track(const std::string &source, DWORD flags)
    {
        NERO_ISO_ITEM *item = FileItem("daten.bin", source);
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, "TEMPO", flags);
        Api().NeroFreeIsoItemTree(item);
        return track;
    }
};

TEST_F(PaceTest, AnEntrysSpeedIsTheFastestItOffers)
{
    AddVirtualRecorder("CD4", "cd,4x");
    AddVirtualRecorder("DVD4", "dvd-r,4X");
    AddVirtualRecorder("CD", "cd");
    // "0x" and "schnellx" are no valid speeds; those entries must not be listed, and 0x must be
    // named in the error log.
    AddVirtualRecorder("Null", "dvd,0x");
    AddVirtualRecorder("Unsinn", "dvd,schnellx");
    // Without a kind the entry is a DVD+RW, as before.
    const std::string bare = m_dir + "/Ohne.disc";
    WriteFile(bare, "");
    // Appends, to the entries AddVirtualRecorder set, one written by hand without a kind.
    setenv("QUENDA_VIRTUAL_RECORDERS",
           (std::string(getenv("QUENDA_VIRTUAL_RECORDERS")) + "Ohne=" + bare + ",2x").c_str(), 1);

    NERO_SCSI_DEVICE_INFOS *cds = Api().NeroGetAvailableDrivesEx(MEDIA_CD, nullptr);
    // 4x on a CD is 4 × 150 = 600 KB/s, the only speed this entry offers, while a CD entry without
    // a speed offers eight.
    EXPECT_EQ(WriteSpeeds(Find(cds, "CD4")), (std::vector<DWORD>{600}));
    EXPECT_EQ(WriteSpeeds(Find(cds, "CD")).size(), 8u) << "an entry without a speed offers every speed";
    Api().NeroFreeMem(cds);
    NERO_SCSI_DEVICE_INFOS *dvds = Api().NeroGetAvailableDrivesEx(MEDIA_DVD_ANY, nullptr);
    // The DVD entry at 4X offers 1x, 2x and 4x of 1385 KB/s, and the entry without a kind offers
    // 1x and 2x as a DVD.
    EXPECT_EQ(WriteSpeeds(Find(dvds, "DVD4")), (std::vector<DWORD>{1385, 2770, 5540}));
    EXPECT_EQ(WriteSpeeds(Find(dvds, "Ohne")), (std::vector<DWORD>{1385, 2770}));
    EXPECT_EQ(Find(dvds, "Null"), nullptr);
    EXPECT_EQ(Find(dvds, "Unsinn"), nullptr);
    Api().NeroFreeMem(dvds);
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("\"0x\" ist ungültig"), std::string::npos) << log;
    EXPECT_NE(log.find("höchstens mit 4facher Geschwindigkeit"), std::string::npos) << log;
}

struct PacedCase
{
    const char *name;
    DWORD trackFlags; // 0: the image file is burnt
    DWORD burnFlags;
};

class PacedWriteTest : public PaceTest, public testing::WithParamInterface<PacedCase>
{};

// A CD at 4x takes 600 KiB a second: 2 MB take more than three seconds, during which the caller's
// idle callback keeps running.
TEST_P(PacedWriteTest, WritesNoFasterThanTheDriveAndCallsIdleThroughout)
{
    const PacedCase &c = GetParam();
    const std::string disc = AddVirtualRecorder("Tempo", "cd,4x");
    NERO_DEVICEHANDLE device = Open("Tempo");
    ASSERT_NE(device, nullptr);
    const std::string source = BigFile("daten.bin", 2);
    // 2 MiB of source; for the image file the ISO's own size is used, as that is what gets
    // written.
    uint64_t bytes = 2u << 20;
    IdleClock idle(m_rec);
    NEROAPI_BURN_ERROR result = NEROAPI_BURN_FAILED;
    if (c.trackFlags == 0) {
        test::Run("xorriso -as mkisofs -o '" + m_dir + "/bild.iso' '" + source + "' 2>/dev/null");
        bytes = uint64_t(FileSize(m_dir + "/bild.iso"));
        idle.Start();
        result = BurnImageFile(device, m_dir + "/bild.iso", c.burnFlags);
        idle.Stop();
    } else {
        CNeroIsoTrack *track = Track(source, c.trackFlags);
        idle.Start();
        result = BurnTrack(device, track, c.burnFlags);
        idle.Stop();
        Api().NeroFreeIsoTrack(track);
    }
    ASSERT_EQ(result, NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    // 600 KiB a second is 614 400 bytes, logged as 614 kB/s.
    EXPECT_TRUE(m_rec.LogContains("wie ein Laufwerk mit 614 kB/s")) << m_rec.AllLog();
    // 2 MiB at 600 KiB/s take 2 097 152 / 614 400 ≈ 3.4 s; 90 percent of that, about 3.1 s, is the
    // least allowed.
    EXPECT_GE(idle.Seconds(), 0.9 * double(bytes) / (600.0 * 1024)) << "written faster than a 4x drive";
    EXPECT_GE(idle.Calls(), 20u);
    EXPECT_LT(idle.LongestGap(), 2000) << "the idle callback was not called for that long";
    // Only cases with NBF_WRITE must leave the data in the disc file; the simulation case has no
    // NBF_WRITE.
    if (c.burnFlags & NBF_WRITE) {
        EXPECT_GE(FileSize(disc), int64_t(2u << 20));
    }
}

// A stop during a paced write ends it at once: the write does not run on at the drive's pace.
TEST_P(PacedWriteTest, AStopEndsItAsAUserAbort)
{
    const PacedCase &c = GetParam();
    AddVirtualRecorder("Tempo", "cd,4x");
    NERO_DEVICEHANDLE device = Open("Tempo");
    ASSERT_NE(device, nullptr);
    const std::string source = BigFile("daten.bin", 12); // 20 s at 4x
    // With the abort set at 5 percent, a write of about 20 s is stopped early; a highest percent
    // below 100 shows it did not run on to the end.
    m_rec.abortAfterPercent = 5;
    NEROAPI_BURN_ERROR result = NEROAPI_BURN_FAILED;
    if (c.trackFlags == 0) {
        test::Run("xorriso -as mkisofs -o '" + m_dir + "/bild.iso' '" + source + "' 2>/dev/null");
        result = BurnImageFile(device, m_dir + "/bild.iso", c.burnFlags);
    } else {
        CNeroIsoTrack *track = Track(source, c.trackFlags);
        result = BurnTrack(device, track, c.burnFlags);
        Api().NeroFreeIsoTrack(track);
    }
    EXPECT_EQ(result, NEROAPI_BURN_USER_ABORT) << m_rec.AllLog();
    EXPECT_LT(m_rec.MaxPercent(), 100);
}

// Each case's name becomes the suffix of its test names, as in
// Paths/PacedWriteTest.AStopEndsItAsAUserAbort/Udf.
INSTANTIATE_TEST_SUITE_P(Paths, PacedWriteTest,
                         testing::Values(PacedCase{"Iso", NCITEF_CREATE_ISO_FS, kBurnFlags},
                                         PacedCase{"Udf", NCITEF_CREATE_UDF_FS, kBurnFlags},
                                         PacedCase{"Simulation", NCITEF_CREATE_ISO_FS, NBF_SIMULATE},
                                         PacedCase{"ImageFile", 0, kBurnFlags}),
                         [](const testing::TestParamInfo<PacedCase> &info) { return std::string(info.param.name); });

// The image recorder writes as fast as the machine can; its write, its verification and the
// import of a disc still call the idle callback while they run.
TEST_F(PaceTest, IdleRunsDuringImageFileWriteVerifyAndImport)
{
    // 64 MiB to the image recorder, which is not paced, so the time goes to writing and verifying
    // alone.
    const std::string source = BigFile("daten.bin", 64);
    CNeroIsoTrack *track = Track(source, NCITEF_CREATE_ISO_FS);
    NERO_DEVICEHANDLE image = Open("Image Recorder");
    ASSERT_NE(image, nullptr);
    m_rec.imagePath = m_dir + "/abbild.iso";
    IdleClock idle(m_rec);
    idle.Start();
    // NBF_VERIFY adds the verification phase that CallsIn checks below.
    ASSERT_EQ(BurnTrack(image, track, kBurnFlags | NBF_VERIFY), NEROAPI_BURN_OK) << m_rec.AllLog();
    idle.Stop();
    Api().NeroFreeIsoTrack(track);
    EXPECT_GE(idle.CallsIn(NERO_PHASE_START_WRITE), 1) << "while the image file was written";
    EXPECT_GE(idle.CallsIn(NERO_PHASE_VERIFY_COMPILATION), 1) << "while it was verified";
    EXPECT_LT(idle.LongestGap(), 2000);

    // A disc of many entries, imported.
    test::Run("mkdir -p '" + m_dir + "/viele' && cd '" + m_dir +
              "/viele' && for d in $(seq 20); do mkdir o$d && (cd o$d && seq 1000 | xargs touch); done");
    test::Run("xorriso -as mkisofs -R -o '" + m_dir + "/viele.iso' '" + m_dir + "/viele' 2>/dev/null");
    AddVirtualRecorder("Import", "dvd");
    NERO_DEVICEHANDLE device = Open("Import");
    // The image is first burnt to a virtual DVD so that the import reads from a device.
    ASSERT_EQ(BurnImageFile(device, m_dir + "/viele.iso", kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog();
    // A new IdleClock takes the hook over, so only the calls made during the import are counted.
    IdleClock importing(m_rec);
    importing.Start();
    NERO_ISO_ITEM *items = Api().NeroImportIsoTrackEx(device, 0, nullptr, NIITEF_IMPORT_ISO_ONLY);
    importing.Stop();
    ASSERT_NE(items, nullptr);
    Api().NeroFreeIsoItemTree(items);
    EXPECT_GE(importing.Calls(), 1u) << "while the disc was imported (" << importing.Seconds() << " s)";
    EXPECT_LT(importing.LongestGap(), 2000);
}

} // namespace
} // namespace quenda::test
