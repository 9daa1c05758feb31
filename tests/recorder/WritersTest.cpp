// SPDX-License-Identifier: GPL-2.0-or-later
// One writer per recorder: a recorder another program holds is refused without touching the
// disc, and a continuation built on a session that is no longer the disc's newest is refused.
#include "RecorderFixture.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

namespace quenda::test {
namespace {

// Without the non-empty check: a session is appended behind the disc's others.
constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT;

class WritersTest : public RecorderTest
{
protected:
    // A track of one file (after the imported entries, when given).
    CNeroIsoTrack *Track(NERO_ISO_ITEM *imported, const std::string &name, const char *title, DWORD flags)
    {
        // The source file holds its own name as content. The new item goes first with any imported
        // entries behind it, and the whole chain is freed after the track is created, so callers
        // must not free imported themselves.
        WriteFile(m_dir + "/" + name, name);
        NERO_ISO_ITEM *item = FileItem(name, m_dir + "/" + name);
        item->nextItem = imported;
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, title, flags);
        Api().NeroFreeIsoItemTree(item);
        return track;
    }
};

// What another program does to claim the recorder: the flock on the lock file beside the disc.
class ForeignLock
{
public:
    // Opens or creates disc + ".lock" and takes a non-blocking exclusive flock. Failure is
    // reported as a test failure, but the object is still built.
    explicit ForeignLock(const std::string &disc) : m_fd(open((disc + ".lock").c_str(), O_RDWR | O_CREAT, 0666))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(flock(m_fd, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the descriptor releases the flock, which is what lets the burn after the block
    // succeed.
    ~ForeignLock() { close(m_fd); }
    // Not copyable, so the descriptor is closed only once.
    ForeignLock(const ForeignLock &) = delete;
    ForeignLock &operator=(const ForeignLock &) = delete;

private:
    int m_fd;
};

TEST_F(WritersTest, ARecorderHeldByAnotherProgramRefusesBurnImageAndEraseAndKeepsTheDisc)
{
    std::string disc = AddVirtualRecorder("Belegt", "dvd");
    NERO_DEVICEHANDLE device = Open("Belegt");
    ASSERT_NE(device, nullptr);
    CNeroIsoTrack *first = Track(nullptr, "eins.txt", "EINS", NCITEF_CREATE_ISO_FS);
    ASSERT_EQ(BurnTrack(device, first, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog();
    const std::string before = ReadFile(disc);
    // Creates bild.iso holding eins.txt for the image case.
    test::Run("xorriso -outdev '" + m_dir + "/bild.iso' -map '" + m_dir + "/eins.txt' /eins.txt 2>/dev/null");
    CNeroIsoTrack *second = Track(nullptr, "zwei.txt", "ZWEI", NCITEF_CREATE_ISO_FS);
    CNeroIsoTrack *udf = Track(nullptr, "drei.txt", "DREI", NCITEF_CREATE_UDF_FS);
    {
        // The lock is held only inside this block.
        ForeignLock held(disc);
        struct Case
        {
            const char *name;
            std::function<int()> run;
            int refused;
        };
        // The three burns must return NEROAPI_BURN_DRIVE_NOT_ALLOWED, and the erase must return 1.
        // Each case must log the busy-recorder message and leave the image exactly as it was.
        for (const Case &c :
             {Case{"ISO session", [&] { return int(BurnTrack(device, second, kBurnFlags)); },
                   NEROAPI_BURN_DRIVE_NOT_ALLOWED},
              Case{"UDF disc", [&] { return int(BurnTrack(device, udf, kBurnFlags)); }, NEROAPI_BURN_DRIVE_NOT_ALLOWED},
              Case{"image", [&] { return int(BurnImageFile(device, m_dir + "/bild.iso", kBurnFlags)); },
                   NEROAPI_BURN_DRIVE_NOT_ALLOWED},
              Case{"erase", [&] { return Api().NeroEraseDisc(device, NEROAPI_ERASE_QUICK, 0, nullptr); }, 1}}) {
            SCOPED_TRACE(c.name);
            // Reset for each case, so the dialog check after the loop sees the last case's
            // Recording.
            m_rec = Recording{};
            EXPECT_EQ(c.run(), c.refused);
            EXPECT_NE(ErrorLog().find("Der Rekorder \"Belegt\" wird gerade von einem anderen Programm verwendet"),
                      std::string::npos)
                << ErrorLog();
            EXPECT_TRUE(ReadFile(disc) == before) << "the refused writer changed the disc";
        }
        EXPECT_TRUE(m_rec.dialogs.empty()) << "a refused writer asks nothing";
    }
    // Once the other program has let go, the same burn goes through.
    m_rec = Recording{};
    // The same track object that was refused now burns once the lock is released.
    EXPECT_EQ(BurnTrack(device, second, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    std::string listing = test::Run("xorriso -indev '" + disc + "' -find / -type f 2>/dev/null");
    EXPECT_NE(listing.find("/zwei.txt"), std::string::npos) << listing;
    Api().NeroFreeIsoTrack(first);
    Api().NeroFreeIsoTrack(second);
    Api().NeroFreeIsoTrack(udf);
}

// One disc kind plus the track and import flags that set the file system for base, session, and
// import.
struct StaleCase
{
    const char *kind;
    DWORD trackFlags;
    DWORD importFlags;
};

class StaleImportTest : public WritersTest, public testing::WithParamInterface<StaleCase>
{};

// Two writers imported the same session; the first appended behind it. The second, burnt after
// it, would build on an old session and hide the first one's files: it is refused.
TEST_P(StaleImportTest, TheSecondContinuationOfOneSessionIsRefused)
{
    const StaleCase &c = GetParam();
    std::string disc = AddVirtualRecorder("Weiter", c.kind);
    NERO_DEVICEHANDLE device = Open("Weiter");
    ASSERT_NE(device, nullptr);
    CNeroIsoTrack *base = Track(nullptr, "alt.txt", "ALT", c.trackFlags);
    ASSERT_EQ(BurnTrack(device, base, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog();
    Api().NeroFreeIsoTrack(base);

    // Both writers import session 0 before either of them burns, so both stamps refer to the same
    // session.
    NERO_CD_STAMP stamps[2] = {nullptr, nullptr};
    CNeroIsoTrack *tracks[2] = {nullptr, nullptr};
    const char *names[2] = {"erster.txt", "zweiter.txt"};
    for (int i = 0; i < 2; ++i) {
        NERO_ISO_ITEM *items = Api().NeroImportIsoTrackEx(device, 0, &stamps[i], c.importFlags);
        ASSERT_NE(items, nullptr) << ErrorLog();
        tracks[i] = Track(items, names[i], i == 0 ? "ERSTER" : "ZWEITER", c.trackFlags);
    }
    m_rec = Recording{};
    ASSERT_EQ(BurnTrack(device, tracks[0], kBurnFlags, stamps[0]), NEROAPI_BURN_OK) << m_rec.AllLog();
    const std::string after = ReadFile(disc);
    m_rec = Recording{};
    // The second continuation must be refused, log "Nur die letzte Session", and leave the image
    // as the first continuation left it. The disc then has two tracks, the newer one named ERSTER.
    EXPECT_EQ(BurnTrack(device, tracks[1], kBurnFlags, stamps[1]), NEROAPI_BURN_FUNCTION_NOT_ALLOWED) << m_rec.AllLog();
    EXPECT_TRUE(m_rec.LogContains("Nur die letzte Session")) << m_rec.AllLog();
    EXPECT_TRUE(ReadFile(disc) == after) << "the refused continuation changed the disc";
    NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ncdiNumTracks, 2u);
    EXPECT_STREQ(info->ncdiTrackInfos[1].ntiVolumeName, "ERSTER");
    Api().NeroFreeMem(info);
    for (int i = 0; i < 2; ++i) {
        Api().NeroFreeIsoTrack(tracks[i]);
        Api().NeroFreeCDStamp(stamps[i]);
    }
}

// Four combinations. The name generator removes '-' and adds the file system, giving dvd_iso,
// cdr_iso, dvd_udf and dvdr_bridge. The two dvd cases differ only in that suffix.
INSTANTIATE_TEST_SUITE_P(Discs, StaleImportTest,
                         testing::Values(StaleCase{"dvd", NCITEF_CREATE_ISO_FS, NIITEF_IMPORT_ISO_ONLY},
                                         StaleCase{"cd-r", NCITEF_CREATE_ISO_FS, NIITEF_IMPORT_ISO_ONLY},
                                         StaleCase{"dvd", NCITEF_CREATE_UDF_FS, NIITEF_IMPORT_UDF},
                                         StaleCase{"dvd-r", NCITEF_CREATE_UDF_FS | NCITEF_CREATE_ISO_FS,
                                                   NIITEF_IMPORT_UDF}),
                         [](const testing::TestParamInfo<StaleCase> &info) {
                             std::string kind = info.param.kind;
                             kind.erase(std::remove(kind.begin(), kind.end(), '-'), kind.end());
                             bool udf = info.param.trackFlags & NCITEF_CREATE_UDF_FS;
                             bool iso = info.param.trackFlags & NCITEF_CREATE_ISO_FS;
                             return kind + (udf && iso ? "_bridge" : udf ? "_udf" : "_iso");
                         });

} // namespace
} // namespace quenda::test
