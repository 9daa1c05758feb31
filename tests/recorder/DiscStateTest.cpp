// SPDX-License-Identifier: GPL-2.0-or-later
// What the library thinks of a disc is what readers see on it: a stopped first write leaves a
// blank disc for everyone, and the log says what a burn does to a disc that holds data.
#include "RecorderFixture.h"

#include <algorithm>
#include <cstring>

namespace quenda::test {
namespace {

constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;
constexpr DWORD kSlowKBs = 20000; // on a paced recorder: a write lasts long enough to be stopped
constexpr const char *kKeptPromise = "sie bleiben erhalten";
constexpr const char *kOverwritten = "sie werden überschrieben";

DWORD TrackFlags(const std::string &fs)
{
    if (fs == "udf")
        return NCITEF_CREATE_UDF_FS;
    if (fs == "bridge")
        return NCITEF_CREATE_UDF_FS | NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET;
    return NCITEF_CREATE_ISO_FS;
}

class DiscStateTest : public RecorderTest
{
protected:
    CNeroIsoTrack *Track(const std::string &name, const std::string &source, const char *volume, DWORD flags)
    {
        NERO_ISO_ITEM *item = FileItem(name, source);
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, volume, flags);
        Api().NeroFreeIsoItemTree(item);
        return track;
    }
    bool Asked(int dialog) const
    {
        return std::find(m_rec.dialogs.begin(), m_rec.dialogs.end(), dialog) != m_rec.dialogs.end();
    }
    // Tracks and free room as NeroGetCDInfo reports them.
    std::pair<DWORD, DWORD> CdInfo(NERO_DEVICEHANDLE device)
    {
        NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
        EXPECT_NE(info, nullptr) << ErrorLog();
        if (!info)
            return {~0u, 0};
        std::pair<DWORD, DWORD> result{info->ncdiNumTracks, info->ncdiFreeCapacityInBlocks};
        Api().NeroFreeMem(info);
        return result;
    }
    // The file names the disc's newest file system shows, as 7z or xorriso list them.
    std::string Listing(const std::string &disc, const std::string &fs)
    {
        if (fs == "iso")
            return test::Run("xorriso -indev '" + disc + "' -ls / 2>&1");
        return test::Run("7z l -tudf '" + disc + "' 2>&1");
    }
};

struct StoppedCase
{
    const char *kind; // virtual recorder kind
    const char *fs;   // iso, udf, bridge
    bool sizedBlank;  // the blank disc file already has a length (a quick-erased disc)
};

class StoppedFirstWriteTest : public DiscStateTest, public testing::WithParamInterface<StoppedCase>
{};

// The fault: the stopped write left its volume descriptors behind the empty head; readers and
// NeroGetCDInfo saw a blank disc, the next burn asked to erase a non-empty one.
TEST_P(StoppedFirstWriteTest, DiscStaysBlankForReadersAndTheNextBurn)
{
    const StoppedCase &c = GetParam();
    std::string disc = AddVirtualRecorder("Leer", std::string(c.kind) + ",16x"); // paced: the write can be stopped
    if (c.sizedBlank)
        test::Run("truncate -s 4M '" + disc + "'");
    NERO_DEVICEHANDLE device = Open("Leer");
    ASSERT_NE(device, nullptr);
    const auto blank = CdInfo(device);
    EXPECT_EQ(blank.first, 0u);

    test::Run("truncate -s 1G '" + m_dir + "/gross.bin'");
    CNeroIsoTrack *big = Track("gross.bin", m_dir + "/gross.bin", "ABBRUCH", TrackFlags(c.fs));
    m_rec = Recording{};
    m_rec.abortAfterPercent = 0;
    ASSERT_EQ(BurnTrack(device, big, kBurnFlags, nullptr, kSlowKBs), NEROAPI_BURN_USER_ABORT) << m_rec.AllLog();
    Api().NeroFreeIsoTrack(big);

    EXPECT_EQ(CdInfo(device), blank) << "NeroGetCDInfo sees a used disc";
    std::string toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
    EXPECT_EQ(toc.find("ABBRUCH"), std::string::npos) << toc;

    WriteFile(m_dir + "/klein.txt", "klein");
    CNeroIsoTrack *next = Track("klein.txt", m_dir + "/klein.txt", "DANACH", TrackFlags(c.fs));
    m_rec = Recording{};
    m_rec.answer = [](int type, void *) {
        return type == DLG_NON_EMPTY_CDRW ? DLG_RETURN_EXIT : DLG_RETURN_NOT_HANDLED;
    };
    EXPECT_EQ(BurnTrack(device, next, kBurnFlags | NBF_VERIFY), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    Api().NeroFreeIsoTrack(next);
    EXPECT_FALSE(Asked(DLG_NON_EMPTY_CDRW)) << m_rec.AllLog();
    EXPECT_FALSE(m_rec.LogContains(kKeptPromise)) << "a blank disc holds nothing to keep: " << m_rec.AllLog();
    EXPECT_FALSE(m_rec.LogContains(kOverwritten)) << m_rec.AllLog();

    const std::string fs = c.fs;
    std::string listing = Listing(disc, fs == "bridge" ? "udf" : fs);
    EXPECT_NE(listing.find("klein.txt"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("gross.bin"), std::string::npos) << listing;
    if (fs == "bridge") {
        listing = Listing(disc, "iso");
        EXPECT_NE(listing.find("klein.txt"), std::string::npos) << listing;
    }
    EXPECT_EQ(CdInfo(device).first, 1u) << ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoppedFirstWriteTest,
                         testing::Values(StoppedCase{"dvd", "iso", false}, StoppedCase{"dvd", "udf", false},
                                         StoppedCase{"dvd", "bridge", false}, StoppedCase{"dvd", "iso", true},
                                         StoppedCase{"cd", "iso", false}, StoppedCase{"dvd-r", "iso", false},
                                         StoppedCase{"dvd-r", "udf", false}),
                         [](const testing::TestParamInfo<StoppedCase> &info) {
                             return std::string(info.param.kind == std::string("dvd-r") ? "dvdr" : info.param.kind) +
                                    "_" + info.param.fs + (info.param.sizedBlank ? "_sized" : "");
                         });

// A UDF session appended to a rewritable disc goes through the drive (random-access writes, the
// anchor last): stopped half-way, the disc is byte for byte the old one, and the next try works.
TEST_F(DiscStateTest, StoppedUdfContinuationLeavesTheOldDisc)
{
    std::string disc = AddVirtualRecorder("Weiter", "dvd");
    NERO_DEVICEHANDLE device = Open("Weiter");
    ASSERT_NE(device, nullptr);
    WriteFile(m_dir + "/alt.txt", "alt");
    CNeroIsoTrack *first = Track("alt.txt", m_dir + "/alt.txt", "ERSTE", NCITEF_CREATE_UDF_FS);
    ASSERT_EQ(BurnTrack(device, first, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog();
    Api().NeroFreeIsoTrack(first);
    const std::string before = ReadFile(disc);

    auto continued = [&](const std::string &name, const std::string &source, NERO_CD_STAMP *stamp) {
        NERO_ISO_ITEM *items =
            Api().NeroImportIsoTrackEx(device, 0, stamp, NIITEF_IMPORT_UDF | NIITEF_IMPORT_VMS_SESSION);
        EXPECT_NE(items, nullptr) << ErrorLog();
        NERO_ISO_ITEM *item = FileItem(name, source);
        item->nextItem = items;
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, "ZWEITE", NCITEF_CREATE_UDF_FS);
        Api().NeroFreeIsoItemTree(item);
        return track;
    };
    test::Run("truncate -s 1G '" + m_dir + "/gross.bin'");
    NERO_CD_STAMP stamp = nullptr;
    CNeroIsoTrack *big = continued("gross.bin", m_dir + "/gross.bin", &stamp);
    m_rec = Recording{};
    m_rec.abortAfterPercent = 1;
    EXPECT_EQ(BurnTrack(device, big, kBurnFlags, stamp), NEROAPI_BURN_USER_ABORT) << m_rec.AllLog();
    EXPECT_GE(m_rec.MaxPercent(), 1) << "stopped before any data was written";
    Api().NeroFreeIsoTrack(big);
    Api().NeroFreeCDStamp(stamp);
    EXPECT_TRUE(ReadFile(disc) == before) << "the stopped session changed the disc";

    WriteFile(m_dir + "/neu.txt", "neu");
    stamp = nullptr;
    CNeroIsoTrack *small = continued("neu.txt", m_dir + "/neu.txt", &stamp);
    m_rec = Recording{};
    EXPECT_EQ(BurnTrack(device, small, kBurnFlags | NBF_VERIFY, stamp), NEROAPI_BURN_OK) << m_rec.AllLog();
    Api().NeroFreeIsoTrack(small);
    Api().NeroFreeCDStamp(stamp);
    EXPECT_EQ(test::Run("7z x -so -tudf '" + disc + "' neu.txt 2>/dev/null"), "neu");
    EXPECT_EQ(test::Run("7z x -so -tudf '" + disc + "' alt.txt 2>/dev/null"), "alt");
    EXPECT_EQ(test::Run("7z l -tudf '" + disc + "' 2>&1").find("gross.bin"), std::string::npos);
    EXPECT_EQ(CdInfo(device).first, 2u) << ErrorLog();
}

// A disc that holds an ISO session, burnt again without the non-empty check: the log tells what
// the disc then holds.
struct NonEmptyCase
{
    const char *name;
    const char *kind;
    const char *fs;   // the second burn's file systems
    DWORD extraFlags; // besides NBF_WRITE | NBF_CLOSE_SESSION
    NEROAPI_BURN_ERROR result;
    const char *logged; // what the log says (empty: neither promise)
    bool oldKept;       // the first session's file is still on the disc
    bool newThere;      // the second burn's file is on the disc
};

class NonEmptyDiscTest : public DiscStateTest, public testing::WithParamInterface<NonEmptyCase>
{};

TEST_P(NonEmptyDiscTest, LogSaysWhatTheDiscHoldsAfterwards)
{
    const NonEmptyCase &c = GetParam();
    std::string disc = AddVirtualRecorder("Voll", c.kind);
    NERO_DEVICEHANDLE device = Open("Voll");
    ASSERT_NE(device, nullptr);
    WriteFile(m_dir + "/alt.txt", "alt");
    CNeroIsoTrack *first = Track("alt.txt", m_dir + "/alt.txt", "ERSTE", NCITEF_CREATE_ISO_FS);
    ASSERT_EQ(BurnTrack(device, first, NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT), NEROAPI_BURN_OK)
        << m_rec.AllLog();
    Api().NeroFreeIsoTrack(first);
    const std::string before = ReadFile(disc);

    WriteFile(m_dir + "/neu.txt", "neu");
    CNeroIsoTrack *second = Track("neu.txt", m_dir + "/neu.txt", "ZWEITE", TrackFlags(c.fs));
    m_rec = Recording{};
    m_rec.answer = [](int type, void *) {
        return type == DLG_NON_EMPTY_CDRW ? DLG_RETURN_EXIT : DLG_RETURN_NOT_HANDLED;
    };
    EXPECT_EQ(BurnTrack(device, second, NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | c.extraFlags), c.result)
        << m_rec.AllLog();
    Api().NeroFreeIsoTrack(second);
    EXPECT_EQ(Asked(DLG_NON_EMPTY_CDRW), (c.extraFlags & NBF_DETECT_NON_EMPTY_CDRW) != 0) << m_rec.AllLog();
    EXPECT_EQ(m_rec.LogContains(kKeptPromise), std::strcmp(c.logged, kKeptPromise) == 0) << m_rec.AllLog();
    EXPECT_EQ(m_rec.LogContains(kOverwritten), std::strcmp(c.logged, kOverwritten) == 0) << m_rec.AllLog();
    if (c.result != NEROAPI_BURN_OK) {
        EXPECT_EQ(ReadFile(disc), before) << "a refused burn changed the disc";
    }

    // Every file system a reader can find on the disc, and the sessions it holds (an appended ISO
    // session shows only its own entries; the first one stays readable as a session).
    const std::string everything =
        test::Run("xorriso -indev '" + disc + "' -toc 2>&1") + Listing(disc, "iso") + Listing(disc, "udf");
    EXPECT_EQ(everything.find("ERSTE") != std::string::npos, c.oldKept) << everything;
    EXPECT_EQ(everything.find("neu.txt") != std::string::npos, c.newThere) << everything;
}

INSTANTIATE_TEST_SUITE_P(
    Discs, NonEmptyDiscTest,
    testing::Values(
        NonEmptyCase{"IsoAppendsOnRewritable", "dvd", "iso", 0, NEROAPI_BURN_OK, kKeptPromise, true, true},
        NonEmptyCase{"UdfOverwritesRewritable", "dvd", "udf", 0, NEROAPI_BURN_OK, kOverwritten, false, true},
        NonEmptyCase{"BridgeOverwritesRewritable", "cd", "bridge", 0, NEROAPI_BURN_OK, kOverwritten, false, true},
        NonEmptyCase{"UdfAsksWithTheCheck", "dvd", "udf", NBF_DETECT_NON_EMPTY_CDRW, NEROAPI_BURN_USER_ABORT, "", true,
                     false},
        NonEmptyCase{"UdfRefusedOnWriteOnce", "dvd-r", "udf", 0, NEROAPI_BURN_FAILED, "", true, false},
        NonEmptyCase{"IsoAppendsOnWriteOnce", "dvd-r", "iso", 0, NEROAPI_BURN_OK, kKeptPromise, true, true}),
    [](const testing::TestParamInfo<NonEmptyCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quenda::test
