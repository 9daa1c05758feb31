// SPDX-License-Identifier: GPL-2.0-or-later
// Virtual recorders: sessions, import and append, erasing, questions about the medium.
#include "RecorderFixture.h"

#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace quenda::test {
namespace {

// Burn flags for every test in this file. They write, close the session, protect against buffer
// underrun and check for a non-empty disc. Because of that check, a plain burn onto a used disc
// raises DLG_NON_EMPTY_CDRW, while the continuation test expects that dialog not to appear.
constexpr DWORD kBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;

// Adds two helpers to RecorderTest: one builds an ISO/Joliet track from in-memory file contents,
// the other reads a single file back out of a disc image through xorriso.
class VirtualRecorderTest : public RecorderTest
{
protected:
    // Writes each content to its own numbered source file and links the items into a flat list in
    // the order given. It creates the track and frees the list straight away. The result is
    // whatever NeroCreateIsoTrackEx returned, which may be null.
    CNeroIsoTrack *TrackOf(const std::vector<std::pair<std::string, std::string>> &files, const char *title)
    {
        NERO_ISO_ITEM *first = nullptr;
        // tail always points at the link to fill next: first at first itself, then at the previous
        // item's nextItem. This keeps the given order with no special case for the head.
        NERO_ISO_ITEM **tail = &first;
        for (const auto &[name, content] : files) {
            // m_counter makes every source path distinct within the test, so equal display names
            // or repeated calls never overwrite one another's content.
            std::string source = m_dir + "/src-" + std::to_string(m_counter++);
            WriteFile(source, content);
            *tail = FileItem(name, source);
            tail = &(*tail)->nextItem;
        }
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(first, title, NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET);
        Api().NeroFreeIsoItemTree(first);
        return track;
    }
    // Extracts one path from the image into a fresh file under m_dir and returns that file's
    // contents. xorriso's stderr is discarded, so a failed extraction only shows in the caller's
    // comparison.
    std::string Extract(const std::string &disc, const std::string &path)
    {
        std::string out = m_dir + "/extracted-" + std::to_string(m_counter++);
        test::Run("xorriso -osirrox on -indev '" + disc + "' -extract '" + path + "' '" + out + "' 2>/dev/null");
        return ReadFile(out);
    }
    // Shared by TrackOf and Extract, so source files and extraction targets never collide within
    // one test.
    int m_counter = 0;
};

TEST_F(VirtualRecorderTest, SecondSessionRefersToTheFirstSessionsData)
{
    std::string disc = AddVirtualRecorder("Multi", "dvd");
    NERO_DEVICEHANDLE device = Open("Multi");
    ASSERT_NE(device, nullptr);
    // 3 << 20 = 3145728 bytes of 'A'. If session 2 copied this file instead of referring to it,
    // the disc would grow by at least 4 MiB, well past the 2 MiB bound checked below.
    std::string first(3 << 20, 'A');
    CNeroIsoTrack *track1 = TrackOf({{"alt.bin", first}, {"bleibt.txt", "bleibt"}}, "SESSION1");
    ASSERT_EQ(BurnTrack(device, track1, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    Api().NeroFreeIsoTrack(track1);
    // Baseline for measuring what session 2 adds.
    int64_t sizeAfterFirst = FileSize(disc);

    NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->ncdiNumTracks, 1u);
    EXPECT_STREQ(info->ncdiTrackInfos[0].ntiVolumeName, "SESSION1");
    // Must be below the free capacity that QuickEraseBlanksEntireEraseEmpties expects from an
    // emptied dvd, showing that session 1 used space.
    EXPECT_LT(info->ncdiFreeCapacityInBlocks, 2295104u);
    Api().NeroFreeMem(info);

    // Import session 1 and build session 2 from it: one old file kept, one dropped, one new.
    NERO_CD_STAMP stamp = nullptr;
    // The stamp ties the later burn to this session. It is passed to BurnTrack for session 2 and
    // freed only after that burn.
    NERO_ISO_ITEM *imported = Api().NeroImportIsoTrackEx(device, 0, &stamp, NIITEF_IMPORT_ISO_ONLY);
    ASSERT_NE(imported, nullptr) << ErrorLog();
    ASSERT_NE(stamp, nullptr);
    NERO_ISO_ITEM *kept = nullptr;
    // Only alt.bin is carried over, so bleibt.txt is absent from session 2. Its imported item must
    // point at existing data: full length, a start sector above 0, and tm_year of at least 120
    // (years since 1900, so 2020 or later).
    for (NERO_ISO_ITEM *item = imported; item; item = item->nextItem) {
        if (std::strcmp(item->longFileName, "alt.bin") == 0) {
            // kept is used after imported is freed, so it has to be a separate item rather than a
            // pointer into that tree.
            kept = Api().NeroCopyIsoItem(item);
            EXPECT_EQ(item->dataLength, int64_t(first.size()));
            EXPECT_GT(item->dataStartSec, 0);
            EXPECT_GE(item->entryTime.tm_year, 120);
        }
    }
    Api().NeroFreeIsoItemTree(imported);
    ASSERT_NE(kept, nullptr);
    std::string fresh(1 << 20, 'B');
    WriteFile(m_dir + "/neu.bin", fresh);
    // Gives the new tree alt.bin followed by neu.bin. Freeing kept releases both items.
    kept->nextItem = FileItem("neu.bin", m_dir + "/neu.bin");
    CNeroIsoTrack *track2 = Api().NeroCreateIsoTrackEx(kept, "SESSION2", NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET);
    Api().NeroFreeIsoItemTree(kept);
    ASSERT_NE(track2, nullptr);
    // A fresh Recording makes the dialog check below see only the second burn.
    m_rec = Recording{};
    ASSERT_EQ(BurnTrack(device, track2, kBurnFlags, stamp), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    // Even though kBurnFlags asks for the non-empty check, a stamped continuation must not raise
    // the non-empty question.
    EXPECT_TRUE(std::find(m_rec.dialogs.begin(), m_rec.dialogs.end(), DLG_NON_EMPTY_CDRW) == m_rec.dialogs.end());
    Api().NeroFreeIsoTrack(track2);
    Api().NeroFreeCDStamp(stamp);

    // The disc grew by the new file and the new tree only, not by a copy of the old data.
    int64_t growth = FileSize(disc) - sizeAfterFirst;
    // fresh is 1048576 bytes, so growth must fall in [1 MiB, 2 MiB). The upper bound leaves room
    // for the new directory tree but not for another 3 MiB copy of alt.bin.
    EXPECT_GE(growth, int64_t(fresh.size()));
    EXPECT_LT(growth, int64_t(fresh.size()) + (1 << 20));

    std::string toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
    EXPECT_NE(toc.find("SESSION1"), std::string::npos) << toc;
    EXPECT_NE(toc.find("SESSION2"), std::string::npos) << toc;
    // The listing must not contain bleibt.txt, because session 2 was built without it.
    std::string listing = test::Run("xorriso -indev '" + disc + "' -find / -exec lsdl -- 2>/dev/null");
    EXPECT_EQ(listing.find("bleibt.txt"), std::string::npos) << "left out of session 2";
    // alt.bin was never rewritten, so reading it through the disc must still return the first
    // session's bytes.
    EXPECT_EQ(Extract(disc, "/alt.bin"), first);
    EXPECT_EQ(Extract(disc, "/neu.bin"), fresh);

    // Two sessions after the continuation.
    NERO_VMS_INFO *vms = Api().NeroGetVMSInfo(device, 0);
    ASSERT_NE(vms, nullptr);
    EXPECT_EQ(vms->nvmsiNumSessions, 2u);
    Api().NeroFreeMem(vms);

    // Session 1 still reads as it was.
    NERO_IMPORT_DATA_TRACK_INFO trackInfo{};
    // Starts as an error value, so the check after the call proves the import set it.
    NERO_IMPORT_DATA_TRACK_RESULT result = NIDTR_GENERIC_ERROR;
    // Track 0 still has its original volume name and both original entries, so session 2 did not
    // disturb session 1.
    NERO_ISO_ITEM *old =
        Api().NeroImportDataTrack(device, 0, nullptr, &trackInfo, NIITEF_IMPORT_ISO_ONLY, &result, nullptr);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(result, NIDTR_NO_ERROR);
    EXPECT_STREQ(trackInfo.nidtiVolumeName, "SESSION1");
    int names = 0;
    for (NERO_ISO_ITEM *item = old; item; item = item->nextItem)
        ++names;
    EXPECT_EQ(names, 2);
    Api().NeroFreeIsoItemTree(old);
    // Track 5 does not exist: the import returns null and reports NIDTR_INVALID_TRACKNUMBER, and
    // trackInfo may be null in that call.
    EXPECT_EQ(Api().NeroImportDataTrack(device, 5, nullptr, nullptr, NIITEF_IMPORT_ISO_ONLY, &result, nullptr),
              nullptr);
    EXPECT_EQ(result, NIDTR_INVALID_TRACKNUMBER);
}

// Item times survive a burn and an import exactly, also in the hour that comes twice when
// summer time ends (the item's tm_isdst tells the two apart) and with a flag left at 0 in summer.
TEST_F(VirtualRecorderTest, ItemTimesRoundTripInEveryHour)
{
    // TZ is saved and restored at the end because the expected values depend on Berlin's rules,
    // and the environment is shared with later tests in the process.
    const char *oldTz = std::getenv("TZ");
    std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Each case holds a local time and tm_isdst as handed in, plus the hour and flag expected back
    // after burning and importing.
    struct Case
    {
        const char *name;
        int year, month, day, hour, minute, isdst; // as handed in
        int wantHour, wantIsdst;                   // as read back
    };
    // Sommerzeit with flag 1 is CEST (UTC+2), which gives 00:30 UTC. Winterzeit with flag 0 is CET
    // (UTC+1), which gives 01:30 UTC. Juli and Januar carry the wrong flag and read back the
    // date's real one. A flag of -1 on 1 March reads back 0.
    const Case cases[] = {
        {"Sommerzeit", 2023, 10, 29, 2, 30, 1, 2, 1}, // first 02:30 (CEST)
        {"Winterzeit", 2023, 10, 29, 2, 30, 0, 2, 0}, // second 02:30 (CET)
        {"Juli", 2023, 7, 14, 12, 0, 0, 12, 1},       // flag left at 0: the date decides
        {"Januar", 2023, 1, 14, 12, 0, 1, 12, 0},     {"Unbekannt", 2023, 3, 1, 8, 15, -1, 8, 0},
    };
    std::string disc = AddVirtualRecorder("Zeiten", "dvd");
    NERO_DEVICEHANDLE device = Open("Zeiten");
    // Uses the same tail-pointer append as TrackOf, but with folder items, which need no source
    // file.
    NERO_ISO_ITEM *first = nullptr;
    NERO_ISO_ITEM **tail = &first;
    for (const Case &c : cases) {
        *tail = FolderItem(c.name, nullptr);
        // Fields follow struct tm conventions: the year counts from 1900 and the month is
        // zero-based.
        NERO_ITEM_TIME &t = (*tail)->entryTime;
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_isdst = c.isdst;
        tail = &(*tail)->nextItem;
    }
    CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(first, "ZEITEN", NCITEF_CREATE_ISO_FS);
    Api().NeroFreeIsoItemTree(first);
    ASSERT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    Api().NeroFreeIsoTrack(track);
    // No stamp is requested; only the imported tree is checked.
    NERO_ISO_ITEM *items = Api().NeroImportIsoTrackEx(device, 0, nullptr, NIITEF_IMPORT_ISO_ONLY);
    ASSERT_NE(items, nullptr) << ErrorLog();
    int found = 0;
    // Matches each case by name, and found counts the matches, so an entry lost in the round trip
    // fails the count of 5.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (NERO_ISO_ITEM *item = items; item; item = item->nextItem) {
            if (std::strcmp(item->longFileName, c.name) != 0)
                continue;
            ++found;
            EXPECT_EQ(item->entryTime.tm_year, c.year - 1900);
            EXPECT_EQ(item->entryTime.tm_mon, c.month - 1);
            EXPECT_EQ(item->entryTime.tm_mday, c.day);
            EXPECT_EQ(item->entryTime.tm_hour, c.wantHour);
            EXPECT_EQ(item->entryTime.tm_min, c.minute);
            EXPECT_EQ(item->entryTime.tm_isdst, c.wantIsdst);
        }
    }
    EXPECT_EQ(found, 5);
    // The two 02:30 are an hour apart on the disc, in UTC (pycdlib reads the directory records).
    std::string script = "import pycdlib,datetime,sys\n"
                         "i=pycdlib.PyCdlib(); i.open(sys.argv[1])\n"
                         "for n in ('Sommerzeit','Winterzeit'):\n"
                         "  d=i.get_record(rr_path='/'+n).date\n"
                         "  t=datetime.datetime(1900+d.years_since_1900,d.month,d.day_of_month,d.hour,d.minute)"
                         "-datetime.timedelta(minutes=15*d.gmtoffset)\n"
                         "  print(n, t.strftime('%H:%M'))\n";
    // The script reads the raw directory-record dates and subtracts gmtoffset, which is in
    // 15-minute units. This yields UTC without going through the library's own import.
    WriteFile(m_dir + "/dates.py", script);
    std::string utc = test::Run("/usr/bin/python3 '" + m_dir + "/dates.py' '" + disc + "' 2>&1");
    EXPECT_EQ(utc, "Sommerzeit 00:30\nWinterzeit 01:30\n");
    Api().NeroFreeIsoItemTree(items);
    // Restores the previous TZ, or removes it if none was set, then calls tzset again so
    // local-time functions pick it up.
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// An imported ISO session continued with a UDF-plus-ISO track is refused with
// FUNCTION_NOT_ALLOWED, logs a message mentioning UDF, and leaves the image byte-for-byte as
// before.
TEST_F(VirtualRecorderTest, ContinuingWithAUdfTrackIsRefusedAndKeepsTheDisc)
{
    std::string disc = AddVirtualRecorder("Udf", "dvd");
    NERO_DEVICEHANDLE device = Open("Udf");
    CNeroIsoTrack *track = TrackOf({{"a.txt", "a"}}, "ERST");
    ASSERT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_OK);
    Api().NeroFreeIsoTrack(track);
    // Keeps the whole image so that any write by the refused burn shows up in the comparison.
    std::string before = ReadFile(disc);
    NERO_CD_STAMP stamp = nullptr;
    NERO_ISO_ITEM *items = Api().NeroImportIsoTrackEx(device, 0, &stamp, NIITEF_IMPORT_ISO_ONLY);
    ASSERT_NE(items, nullptr);
    CNeroIsoTrack *udf = Api().NeroCreateIsoTrackEx(items, "UDF", NCITEF_CREATE_UDF_FS | NCITEF_CREATE_ISO_FS);
    Api().NeroFreeIsoItemTree(items);
    EXPECT_EQ(BurnTrack(device, udf, kBurnFlags, stamp), NEROAPI_BURN_FUNCTION_NOT_ALLOWED);
    EXPECT_TRUE(m_rec.LogContains("UDF"));
    EXPECT_EQ(ReadFile(disc), before);
    Api().NeroFreeIsoTrack(udf);
    Api().NeroFreeCDStamp(stamp);
}

// Old entries (top-level and nested) have joined the new tree when a new source turns out to be
// gone: the burn fails, nothing is freed twice (sanitizer build), and the disc stays as it was.
TEST_F(VirtualRecorderTest, FailedContinuationFreesEveryOldEntryOnce)
{
    std::string disc = AddVirtualRecorder("Fehl", "dvd");
    NERO_DEVICEHANDLE device = Open("Fehl");
    WriteFile(m_dir + "/innen.txt", "innen");
    // Ordner contains innen.txt and has oben.txt beside it, so the import yields both a nested and
    // a top-level old entry.
    NERO_ISO_ITEM *items = FolderItem("Ordner", FileItem("innen.txt", m_dir + "/innen.txt"));
    WriteFile(m_dir + "/oben.txt", "oben");
    items->nextItem = FileItem("oben.txt", m_dir + "/oben.txt");
    CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(items, "EINS", NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET);
    Api().NeroFreeIsoItemTree(items);
    ASSERT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_OK) << ErrorLog();
    Api().NeroFreeIsoTrack(track);
    std::string before = ReadFile(disc);

    NERO_CD_STAMP stamp = nullptr;
    NERO_ISO_ITEM *imported = Api().NeroImportIsoTrackEx(device, 0, &stamp, NIITEF_IMPORT_ISO_ONLY);
    ASSERT_NE(imported, nullptr) << ErrorLog();
    // Walks to the end of the imported list so that weg.bin follows every old top-level entry.
    NERO_ISO_ITEM *last = imported;
    while (last->nextItem)
        last = last->nextItem;
    WriteFile(m_dir + "/weg.bin", std::string(5000, 'w'));
    last->nextItem = FileItem("weg.bin", m_dir + "/weg.bin");
    track = Api().NeroCreateIsoTrackEx(imported, "ZWEI", NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET);
    Api().NeroFreeIsoItemTree(imported);
    ASSERT_NE(track, nullptr);
    // Removing the source after the track exists means the failure appears only during the burn.
    // The log must name the file, and the image must stay unchanged.
    unlink((m_dir + "/weg.bin").c_str());
    EXPECT_EQ(BurnTrack(device, track, kBurnFlags, stamp), NEROAPI_BURN_FAILED);
    EXPECT_TRUE(m_rec.LogContains("weg.bin")) << m_rec.AllLog();
    EXPECT_EQ(ReadFile(disc), before);
    Api().NeroFreeIsoTrack(track);
    Api().NeroFreeCDStamp(stamp);
}

TEST_F(VirtualRecorderTest, NonEmptyDiscAsksAndErasesOnlyWhenAllowed)
{
    std::string disc = AddVirtualRecorder("Voll", "cd");
    NERO_DEVICEHANDLE device = Open("Voll");
    CNeroIsoTrack *track = TrackOf({{"eins.txt", "eins"}}, "EINS");
    ASSERT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_OK);

    m_rec = Recording{};
    // Declines only the non-empty question and leaves other dialogs unhandled. The burn must then
    // abort, with that question as its only dialog.
    m_rec.answer = [](int type, void *) {
        return type == DLG_NON_EMPTY_CDRW ? DLG_RETURN_EXIT : DLG_RETURN_NOT_HANDLED;
    };
    // Burns the same track object a second time, this time onto the now non-empty disc.
    EXPECT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_USER_ABORT);
    EXPECT_EQ(m_rec.dialogs, std::vector<int>{DLG_NON_EMPTY_CDRW});

    // "Yes": the caller erases on a worker thread, as its erase dialog does, then goes on.
    m_rec = Recording{};
    // Erases from inside the callback, running NeroEraseDisc on a separate thread and joining it.
    // Returns CONTINUE only if the erase returned 0, which lets the waiting burn write ZWEI onto a
    // blank disc.
    m_rec.answer = [device](int type, void *) {
        if (type != DLG_NON_EMPTY_CDRW)
            return DLG_RETURN_NOT_HANDLED;
        int erased = -1;
        std::thread worker(
            [&] { erased = Api().NeroEraseDisc(device, NEROAPI_ERASE_QUICK, NEDF_DISABLE_EJECT, nullptr); });
        worker.join();
        return erased == 0 ? DLG_RETURN_CONTINUE : DLG_RETURN_EXIT;
    };
    CNeroIsoTrack *track2 = TrackOf({{"zwei.txt", "zwei"}}, "ZWEI");
    EXPECT_EQ(BurnTrack(device, track2, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    std::string toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
    EXPECT_NE(toc.find("ZWEI"), std::string::npos);
    // EINS must be gone, which shows the erase took place before the new burn.
    EXPECT_EQ(toc.find("EINS"), std::string::npos) << toc;
    Api().NeroFreeIsoTrack(track);
    Api().NeroFreeIsoTrack(track2);
}

TEST_F(VirtualRecorderTest, QuickEraseBlanksEntireEraseEmpties)
{
    std::string disc = AddVirtualRecorder("Loeschen", "dvd");
    NERO_DEVICEHANDLE device = Open("Loeschen");
    CNeroIsoTrack *track = TrackOf({{"x.txt", std::string(100000, 'x')}}, "WEG");
    ASSERT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_OK);
    Api().NeroFreeIsoTrack(track);
    // With data on the disc, the quick-erase estimate is positive. After the image is deleted, it
    // becomes -1.
    EXPECT_GT(Api().NeroGetCDRWErasingTime(device, NEROAPI_ERASE_QUICK), 0);

    // After a quick erase, xorriso must report the disc blank and blkid must find no signature
    // (empty output). The disc must list zero tracks and the full free capacity.
    EXPECT_EQ(Api().NeroEraseDisc(device, NEROAPI_ERASE_QUICK, 0, nullptr), 0);
    EXPECT_NE(test::Run("xorriso -indev '" + disc + "' -toc 2>&1").find("is blank"), std::string::npos);
    EXPECT_EQ(test::Run("blkid -p '" + disc + "' 2>&1"), "");
    NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ncdiNumTracks, 0u);
    EXPECT_EQ(info->ncdiFreeCapacityInBlocks, 2295104u);
    Api().NeroFreeMem(info);

    // An entire erase truncates the image file to zero bytes.
    EXPECT_EQ(Api().NeroEraseDisc(device, NEROAPI_ERASE_ENTIRE, 0, nullptr), 0);
    EXPECT_EQ(FileSize(disc), 0);

    unlink(disc.c_str());
    EXPECT_EQ(Api().NeroGetCDRWErasingTime(device, NEROAPI_ERASE_QUICK), -1);
}

TEST_F(VirtualRecorderTest, WaitsForAMissingDiscUntilCancelled)
{
    std::string disc = AddVirtualRecorder("Wartet", "cd");
    NERO_DEVICEHANDLE device = Open("Wartet");
    ASSERT_NE(device, nullptr);
    // Starting without an image file puts the recorder in the "no disc" state, so the burn has to
    // wait.
    unlink(disc.c_str());
    CNeroIsoTrack *track = TrackOf({{"a.txt", "a"}}, "WARTEN");

    // The disc turns up while the library waits.
    m_rec.answer = [&](int type, void *) {
        if (type == DLG_WAITCD)
            WriteFile(disc, "");
        return DLG_RETURN_NOT_HANDLED;
    };
    EXPECT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_OK) << m_rec.AllLog();
    EXPECT_EQ(m_rec.dialogs.front(), DLG_WAITCD);
    EXPECT_NE(std::find(m_rec.dialogs.begin(), m_rec.dialogs.end(), DLG_WAITCD_DONE), m_rec.dialogs.end());

    // It never does: the caller cancels.
    unlink(disc.c_str());
    m_rec = Recording{};
    auto start = std::chrono::steady_clock::now();
    // Requests an abort once 300 ms have passed. The burn returns USER_ABORT, and the wait must
    // still end with DLG_WAITCD_DONE as its last dialog.
    m_rec.abortWhen = [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); };
    EXPECT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_USER_ABORT);
    EXPECT_EQ(m_rec.dialogs.back(), DLG_WAITCD_DONE);
    Api().NeroFreeIsoTrack(track);
}

TEST_F(VirtualRecorderTest, TooMuchDataAsksBeforeWriting)
{
    std::string disc = AddVirtualRecorder("Klein", "cd");
    NERO_DEVICEHANDLE device = Open("Klein");
    // A sparse 800 MiB file, created without writing data, which this test expects not to fit on
    // the cd recorder.
    test::Run("truncate -s 800M '" + m_dir + "/gross.bin'");
    NERO_ISO_ITEM *item = FileItem("gross.bin", m_dir + "/gross.bin");
    CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(item, "ZUVIEL", NCITEF_CREATE_ISO_FS);
    Api().NeroFreeIsoItemTree(item);
    // Answers every dialog with FALSE. Only the overburn question may be asked, and an image under
    // 1 MiB shows the data was never written.
    m_rec.answer = [](int, void *) { return DLG_RETURN_FALSE; };
    EXPECT_EQ(BurnTrack(device, track, kBurnFlags), NEROAPI_BURN_USER_ABORT);
    EXPECT_EQ(m_rec.dialogs, std::vector<int>{DLG_OVERBURN});
    EXPECT_LT(FileSize(disc), 1 << 20);
    Api().NeroFreeIsoTrack(track);
}

TEST_F(VirtualRecorderTest, ImageFileBurntToAVirtualDisc)
{
    test::Run("mkdir -p '" + m_dir + "/tree' && echo inhalt > '" + m_dir + "/tree/datei.txt'");
    test::Run("xorriso -as mkisofs -R -V BILD -o '" + m_dir + "/bild.iso' '" + m_dir + "/tree' 2>/dev/null");
    std::string disc = AddVirtualRecorder("Bild", "cd");
    NERO_DEVICEHANDLE device = Open("Bild");
    // The disc image must come out byte-identical to the ISO, and because NBF_VERIFY is set, the
    // log must report a successful check.
    ASSERT_EQ(BurnImageFile(device, m_dir + "/bild.iso", 340 | NBF_VERIFY), NEROAPI_BURN_OK) << m_rec.AllLog();
    EXPECT_EQ(ReadFile(disc), ReadFile(m_dir + "/bild.iso"));
    EXPECT_TRUE(m_rec.LogContains("Überprüfung war erfolgreich"));
}

} // namespace
} // namespace quenda::test
