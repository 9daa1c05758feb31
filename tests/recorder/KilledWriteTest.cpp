// SPDX-License-Identifier: GPL-2.0-or-later
// A write killed mid-burn (SIGKILL, no chance to clean up) on a write-once virtual disc: the area
// it wrote stays used, as on a real CD-R or DVD-R; rewritable kinds are unaffected.
#include "RecorderFixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace quenda::test {
namespace {

constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;
constexpr DWORD kSlowKBs = 5000; // throttled so the write still runs when it is killed
constexpr const char *kRecorderEnv = "QUENDA_TEST_KILLED_RECORDER";
constexpr const char *kSourceEnv = "QUENDA_TEST_KILLED_SOURCE";

class KilledWriteTest : public RecorderTest
{
protected:
    CNeroIsoTrack *Track(const std::string &name, const std::string &source, const char *volume)
    {
        NERO_ISO_ITEM *item = FileItem(name, source);
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, volume, NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET);
        Api().NeroFreeIsoItemTree(item);
        return track;
    }
    // Runs the writer below in a process of its own, kills it once the disc file has grown
    // by more than grown bytes, and reaps it. False when it ended before that.
    bool KillWriterWhenGrown(const std::string &entry, const std::string &disc, const std::string &source,
                             int64_t grown)
    {
        const int64_t before = FileSize(disc);
        setenv(kRecorderEnv, entry.c_str(), 1);
        setenv(kSourceEnv, source.c_str(), 1);
        std::string filter = "--gtest_filter=KilledWriteTest.DISABLED_WriterToBeKilled";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char *argv[] = {const_cast<char *>("recorder_tests"), filter.data(), disabled.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = m_dir + "/writer.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        unsetenv(kRecorderEnv);
        unsetenv(kSourceEnv);
        if (spawned != 0)
            return false;
        // The wait is bounded only so that a writer that never writes cannot hang the suite.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        int status = 0;
        bool ended = false;
        while (FileSize(disc) <= before + grown && std::chrono::steady_clock::now() < giveUp) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        const bool killed = !ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_TRUE(killed) << "the writer ended by itself:\n" << ReadFile(log);
        return killed && FileSize(disc) > before + grown;
    }
};

// Not a test of its own: the process KillWriterWhenGrown starts and kills.
TEST_F(KilledWriteTest, DISABLED_WriterToBeKilled)
{
    const char *entry = std::getenv(kRecorderEnv);
    const char *source = std::getenv(kSourceEnv);
    ASSERT_TRUE(entry && source);
    rmdir(m_dir.c_str()); // a killed process cleans nothing up: it leaves no folder behind
    m_dir.clear();
    setenv("QUENDA_VIRTUAL_RECORDERS", entry, 1);
    NERO_DEVICEHANDLE device = Open("Opfer");
    ASSERT_NE(device, nullptr);
    CNeroIsoTrack *track = Track("gross.bin", source, "GETOETET");
    ASSERT_NE(track, nullptr) << ErrorLog();
    BurnTrack(device, track, kBurnFlags, nullptr, kSlowKBs);
    Api().NeroFreeIsoTrack(track);
    ADD_FAILURE() << "the write ended before it was killed:\n" << m_rec.AllLog() << ErrorLog();
}

TEST_F(KilledWriteTest, AreaOfAKilledWriteStaysUsedOnWriteOnceDiscs)
{
    struct Case
    {
        const char *label;
        const char *kind;
        bool oldSession; // a session burnt before the killed one
        bool writeOnce;
    };
    const Case cases[] = {
        {"CD-R, leer", "cd-r", false, true},
        {"DVD-R, leer", "dvd-r", false, true},
        {"CD-R mit einer Session", "cd-r", true, true},
        {"DVD+RW (wiederbeschreibbar)", "dvd", false, false},
    };
    const std::string big = m_dir + "/gross.bin";
    test::Run("truncate -s 300M '" + big + "'");
    WriteFile(m_dir + "/klein.txt", "klein");
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_rec = Recording{};
        m_virtualEntries.clear();
        const std::string name = "Opfer";
        const std::string disc = m_dir + "/opfer-" + std::to_string(round++) + ".disc";
        WriteFile(disc, "");
        const std::string entry = name + "=" + disc + "," + c.kind;
        setenv("QUENDA_VIRTUAL_RECORDERS", entry.c_str(), 1);
        NERO_DEVICEHANDLE device = Open(name);
        ASSERT_NE(device, nullptr);
        if (c.oldSession) {
            CNeroIsoTrack *first = Track("klein.txt", m_dir + "/klein.txt", "VORHER");
            ASSERT_EQ(BurnTrack(device, first, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
            Api().NeroFreeIsoTrack(first);
        }

        ASSERT_TRUE(KillWriterWhenGrown(entry, disc, big, 4 << 20));
        const std::string written = test::Run("md5sum < '" + disc + "'");
        const int64_t size = FileSize(disc);

        NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
        ASSERT_NE(info, nullptr) << ErrorLog();
        const bool writeable = info->ncdiIsWriteable;
        const DWORD tracks = info->ncdiNumTracks;
        const DWORD free = info->ncdiFreeCapacityInBlocks;
        const bool finalized = (info->ncdiMediumFlags & NCDIMF_FINALIZED) != 0;
        Api().NeroFreeMem(info);

        // The next burn: refused on a write-once disc, which keeps every byte; a rewritable one
        // takes it as before.
        m_rec = Recording{};
        CNeroIsoTrack *next = Track("klein.txt", m_dir + "/klein.txt", "DANACH");
        const NEROAPI_BURN_ERROR result = BurnTrack(device, next, kBurnFlags);
        Api().NeroFreeIsoTrack(next);
        // Readers and our import take the disc as it is.
        int status = -1;
        test::Run("xorriso -indev '" + disc + "' -toc >/dev/null 2>&1", &status);
        EXPECT_TRUE(status == 0 || status == 32) << status;
        NERO_CD_STAMP stamp = nullptr;
        NERO_ISO_ITEM *imported = Api().NeroImportIsoTrackEx(device, 0, &stamp, NIITEF_IMPORT_ISO_ONLY);

        if (c.writeOnce) {
            EXPECT_FALSE(writeable);
            EXPECT_EQ(free, 0u);
            EXPECT_TRUE(finalized);
            EXPECT_EQ(tracks, c.oldSession ? 1u : 0u);
            EXPECT_EQ(result, NEROAPI_BURN_FAILED);
            const std::string log = m_rec.AllLog() + ErrorLog();
            EXPECT_NE(log.find("Schreibvorgang ab Block"), std::string::npos) << log;
            EXPECT_NE(log.find("abgebrochen"), std::string::npos) << log;
            EXPECT_EQ(FileSize(disc), size);
            EXPECT_EQ(test::Run("md5sum < '" + disc + "'"), written);
            EXPECT_EQ(imported != nullptr, c.oldSession) << ErrorLog();
            if (imported) {
                EXPECT_STREQ(imported->longFileName, "klein.txt");
            }
        } else {
            EXPECT_TRUE(writeable);
            EXPECT_EQ(result, NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
            EXPECT_NE(test::Run("xorriso -indev '" + disc + "' -toc 2>&1").find("DANACH"), std::string::npos);
        }
        if (imported)
            Api().NeroFreeIsoItemTree(imported);
        if (stamp)
            Api().NeroFreeCDStamp(stamp);
    }
}

} // namespace
} // namespace quenda::test
