// SPDX-License-Identifier: GPL-2.0-or-later
// Stopping a running write on a virtual recorder, and bad sources in the middle of a write.
#include "RecorderFixture.h"

#include <csignal>
#include <map>
#include <unistd.h>

namespace quenda::test {
namespace {

constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;
constexpr DWORD kSlowKBs = 20000; // on a paced recorder: a write lasts long enough to be stopped

class AbortTest : public RecorderTest
{};

TEST_F(AbortTest, StoppedWriteLeavesThePreviousStateAndTheNextOneWorks)
{
    std::string disc = AddVirtualRecorder("Stopp", "dvd,16x");
    NERO_DEVICEHANDLE device = Open("Stopp");
    WriteFile(m_dir + "/klein.txt", "klein");
    NERO_ISO_ITEM *small = FileItem("klein.txt", m_dir + "/klein.txt");
    CNeroIsoTrack *first = Api().NeroCreateIsoTrackEx(small, "VORHER", NCITEF_CREATE_ISO_FS);
    Api().NeroFreeIsoItemTree(small);
    ASSERT_EQ(BurnTrack(device, first, kBurnFlags), NEROAPI_BURN_OK);
    Api().NeroFreeIsoTrack(first);

    NERO_CD_STAMP stamp = nullptr;
    NERO_ISO_ITEM *items = Api().NeroImportIsoTrackEx(device, 0, &stamp, NIITEF_IMPORT_ISO_ONLY);
    ASSERT_NE(items, nullptr);
    test::Run("truncate -s 1G '" + m_dir + "/gross.bin'");
    items->nextItem = FileItem("gross.bin", m_dir + "/gross.bin");
    CNeroIsoTrack *big = Api().NeroCreateIsoTrackEx(items, "ABBRUCH", NCITEF_CREATE_ISO_FS);
    Api().NeroFreeIsoItemTree(items);

    m_rec = Recording{};
    m_rec.abortAfterPercent = 0; // at the first poll of the running write
    EXPECT_EQ(BurnTrack(device, big, kBurnFlags, stamp, kSlowKBs), NEROAPI_BURN_USER_ABORT) << m_rec.AllLog();
    EXPECT_TRUE(std::find(m_rec.majorPhases.begin(), m_rec.majorPhases.end(), NERO_PHASE_DONE_WRITE) ==
                m_rec.majorPhases.end())
        << ErrorLog();
    std::string toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
    EXPECT_NE(toc.find("VORHER"), std::string::npos) << toc;
    EXPECT_EQ(toc.find("ABBRUCH"), std::string::npos) << "the stopped session is never presented: " << toc;

    // A source vanishing during the write: a failure naming it, never a short file.
    m_rec = Recording{};
    bool removed = false;
    m_rec.onProgress = [&](int) {
        if (!removed) {
            removed = true;
            unlink((m_dir + "/gross.bin").c_str());
        }
    };
    NEROAPI_BURN_ERROR result = BurnTrack(device, big, kBurnFlags, stamp, 200000);
    EXPECT_EQ(result, NEROAPI_BURN_FAILED) << m_rec.AllLog();
    EXPECT_TRUE(m_rec.LogContains(m_dir + "/gross.bin")) << m_rec.AllLog();
    toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
    EXPECT_EQ(toc.find("ABBRUCH"), std::string::npos) << toc;
    Api().NeroFreeIsoTrack(big);

    // The library still works: the session is continued for real.
    WriteFile(m_dir + "/danach.txt", "danach");
    items = Api().NeroImportIsoTrackEx(device, 0, nullptr, NIITEF_IMPORT_ISO_ONLY);
    ASSERT_NE(items, nullptr);
    items->nextItem = FileItem("danach.txt", m_dir + "/danach.txt");
    CNeroIsoTrack *after = Api().NeroCreateIsoTrackEx(items, "DANACH", NCITEF_CREATE_ISO_FS);
    Api().NeroFreeIsoItemTree(items);
    m_rec = Recording{};
    EXPECT_EQ(BurnTrack(device, after, kBurnFlags, stamp), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    EXPECT_EQ(m_rec.progress.back(), 100);
    toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
    EXPECT_NE(toc.find("DANACH"), std::string::npos) << toc << ErrorLog();
    Api().NeroFreeIsoTrack(after);
    Api().NeroFreeCDStamp(stamp);
}

// The drive is idle and free again when NeroBurn returns from a stop, so the next burn started at
// once finds it free. Repeated because the fault was a race that showed only on a busy machine.
TEST_F(AbortTest, BurnRightAfterAStoppedBurnFindsTheDriveFree)
{
    std::string disc = AddVirtualRecorder("Wieder", "dvd,16x");
    NERO_DEVICEHANDLE device = Open("Wieder");
    WriteFile(m_dir + "/klein.txt", "klein");
    test::Run("truncate -s 1G '" + m_dir + "/gross.bin'");
    auto track = [&](const char *volume, bool big) {
        NERO_ISO_ITEM *item =
            big ? FileItem("gross.bin", m_dir + "/gross.bin") : FileItem("klein.txt", m_dir + "/klein.txt");
        CNeroIsoTrack *made = Api().NeroCreateIsoTrackEx(item, volume, NCITEF_CREATE_ISO_FS);
        Api().NeroFreeIsoItemTree(item);
        return made;
    };
    CNeroIsoTrack *stopped = track("GESTOPPT", true);
    CNeroIsoTrack *next = track("DANACH", false);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        m_rec = Recording{};
        m_rec.abortAfterPercent = 0;
        ASSERT_EQ(BurnTrack(device, stopped, kBurnFlags & ~NBF_DETECT_NON_EMPTY_CDRW, nullptr, kSlowKBs),
                  NEROAPI_BURN_USER_ABORT)
            << m_rec.AllLog();
        m_rec = Recording{};
        ASSERT_EQ(BurnTrack(device, next, kBurnFlags & ~NBF_DETECT_NON_EMPTY_CDRW), NEROAPI_BURN_OK)
            << m_rec.AllLog() << ErrorLog();
    }
    std::string toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
    EXPECT_NE(toc.find("DANACH"), std::string::npos) << toc;
    EXPECT_EQ(toc.find("GESTOPPT"), std::string::npos) << toc;
    Api().NeroFreeIsoTrack(stopped);
    Api().NeroFreeIsoTrack(next);
}

// The program's own signal handlers (quenda-burn's Ctrl+C, which stops a burn through the abort
// callback) are still in place after the library has started and burnt: it never resets them.
class SignalHandlerTest : public RecorderTest
{
protected:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    static void Handler(int) {}

    void SetUp() override
    {
        // Before the fixture starts the library: the start is where handlers were reset.
        struct sigaction action
        {};
        action.sa_handler = &Handler;
        sigemptyset(&action.sa_mask);
        for (int number : kSignals)
            sigaction(number, &action, &m_previous[number]);
        RecorderTest::SetUp();
    }
    void TearDown() override
    {
        RecorderTest::TearDown();
        for (auto &[number, previous] : m_previous)
            sigaction(number, &previous, nullptr);
    }

    std::map<int, struct sigaction> m_previous;
};

TEST_F(SignalHandlerTest, TheProgramsHandlersSurviveTheLibrary)
{
    AddVirtualRecorder("Signale", "dvd");
    NERO_DEVICEHANDLE device = Open("Signale");
    WriteFile(m_dir + "/klein.txt", "klein");
    NERO_ISO_ITEM *item = FileItem("klein.txt", m_dir + "/klein.txt");
    CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, "SIGNALE", NCITEF_CREATE_ISO_FS);
    Api().NeroFreeIsoItemTree(item);
    EXPECT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog();
    Api().NeroFreeIsoTrack(track);
    for (int number : kSignals) {
        struct sigaction now
        {};
        sigaction(number, nullptr, &now);
        EXPECT_EQ(now.sa_handler, &Handler) << "signal " << number;
    }
}

} // namespace
} // namespace quenda::test
