// SPDX-License-Identifier: GPL-2.0-or-later
// Virtual recorders behave like drives: a tray that opens, a disc that is missing or still being
// read, and write-once discs whose sessions stay and which close for good.
#include "RecorderFixture.h"

#include <cstring>

namespace quenda::test {
namespace {

// NBF_CLOSE_SESSION closes only the session; without it the disc is closed.
constexpr DWORD kKeepOpen = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;
// Used for the third session in WriteOnceDiscKeepsItsSessionsAndClosesForGood, which then expects
// the disc to be finalized.
constexpr DWORD kCloseDisc = NBF_WRITE | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;

class VirtualDriveTest : public RecorderTest
{
protected:
    // Writes content to m_dir/name and appends a file item to the end of first, which may be null
    // or imported items. It makes an ISO-only track and frees the whole chain. Passed-in items are
    // consumed, so a caller that still needs them passes a copy.
    CNeroIsoTrack *TrackOf(NERO_ISO_ITEM *first, const std::string &name, const std::string &content, const char *title)
    {
        std::string source = m_dir + "/" + name;
        WriteFile(source, content);
        // Walking through pointers to nextItem lets an empty chain take the new item as its head.
        NERO_ISO_ITEM **tail = &first;
        while (*tail)
            tail = &(*tail)->nextItem;
        *tail = FileItem(name, source);
        CNeroIsoTrack *track = Api().NeroCreateIsoTrackEx(first, title, NCITEF_CREATE_ISO_FS);
        Api().NeroFreeIsoItemTree(first);
        return track;
    }
    // Reads what the disc engine reads: the drive status and, when ready, the disc information.
    NERO_DRIVESTATUS_RESULT Status(NERO_DEVICEHANDLE device, bool *hasInfo)
    {
        // Only the presence of the disc information matters, so it is freed at once.
        NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
        *hasInfo = info != nullptr;
        Api().NeroFreeMem(info);
        return Api().NeroIsDeviceReady(device);
    }
};

TEST_F(VirtualDriveTest, StateFileDrivesTrayAndDiscAndEjectOpensTheTray)
{
    std::string disc = AddVirtualRecorder("Schublade", "dvd");
    NERO_DEVICEHANDLE device = Open("Schublade");
    ASSERT_NE(device, nullptr);
    struct Case
    {
        const char *state;
        NERO_DRIVESTATUS_RESULT status;
        bool hasInfo;
    };
    // Each case replaces the state file before the status is read. Lines beginning with # are
    // expected not to stop disc=reading from taking effect.
    const Case cases[] = {
        {"", NDR_READY, true}, // no state file: closed tray, disc loaded
        {"tray=open\n", NDR_TRAY_OPEN, false},
        {"tray=closed\ndisc=none\n", NDR_NO_DISC, false},
        {"# wird gelesen\ndisc=reading\n", NDR_READING, false},
        {"tray=closed\ndisc=loaded\n", NDR_READY, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        WriteFile(disc + ".state", c.state);
        bool hasInfo = false;
        EXPECT_EQ(Status(device, &hasInfo), c.status);
        EXPECT_EQ(hasInfo, c.hasInfo);
        // The recorder stays listed whatever its tray does.
        NERO_SCSI_DEVICE_INFOS *drives = Api().NeroGetAvailableDrivesEx(MEDIA_DVD_ANY, nullptr);
        ASSERT_NE(drives, nullptr);
        // Two entries whatever the state file says, with this virtual recorder staying among them.
        EXPECT_EQ(drives->nsdisNumDevInfos, 2u);
        Api().NeroFreeMem(drives);
    }

    // A burn with the tray open waits for the disc; closing the tray lets it go on.
    WriteFile(disc + ".state", "tray=open\n");
    // On DLG_WAITCD the hook loads the tray from inside the callback. Every type returns
    // NOT_HANDLED, and the burn is then expected to succeed.
    m_rec.answer = [&](int type, void *) {
        if (type == DLG_WAITCD) {
            EXPECT_EQ(Api().NeroEjectLoadCD(device, FALSE), 0);
        }
        return DLG_RETURN_NOT_HANDLED;
    };
    CNeroIsoTrack *track = TrackOf(nullptr, "a.txt", "a", "SCHUBLADE");
    EXPECT_EQ(BurnTrack(device, track, kKeepOpen), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    EXPECT_EQ(m_rec.dialogs.front(), DLG_WAITCD);
    Api().NeroFreeIsoTrack(track);

    // Ejecting opens the tray: the disc is out of reach until it is loaded again.
    EXPECT_EQ(Api().NeroEjectLoadCD(device, TRUE), 0);
    EXPECT_EQ(Api().NeroIsDeviceReady(device), NDR_TRAY_OPEN);
    EXPECT_NE(ReadFile(disc + ".state").find("tray=open"), std::string::npos);
    // With the tray open, erase time, erase and import all fail: -1 for the first two and null for
    // the import.
    EXPECT_EQ(Api().NeroGetCDRWErasingTime(device, NEROAPI_ERASE_QUICK), -1);
    EXPECT_EQ(Api().NeroEraseDisc(device, NEROAPI_ERASE_QUICK, 0, nullptr), -1);
    EXPECT_EQ(Api().NeroImportIsoTrackEx(device, 0, nullptr, NIITEF_IMPORT_ISO_ONLY), nullptr);
    EXPECT_EQ(Api().NeroEjectLoadCD(device, FALSE), 0);
    EXPECT_EQ(Api().NeroIsDeviceReady(device), NDR_READY);
    NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
    ASSERT_NE(info, nullptr);
    // After eject and load the disc still holds the one session burned above.
    EXPECT_EQ(info->ncdiNumTracks, 1u) << "the same disc is back";
    Api().NeroFreeMem(info);
}

TEST_F(VirtualDriveTest, EachKindReportsItsMediumType)
{
    struct Case
    {
        const char *kind;
        DWORD mediaType;
        DWORD medium; // what the recorder writes
        bool virtualMultisession;
    };
    const Case cases[] = {
        {"cd", MEDIA_CD | MEDIA_REWRITABLE, MEDIA_CD, true},
        {"cd-rw", MEDIA_CD | MEDIA_REWRITABLE, MEDIA_CD, true},
        {"dvd", MEDIA_DVD_P | MEDIA_REWRITABLE, MEDIA_DVD_P, true},
        {"DVD+RW", MEDIA_DVD_P | MEDIA_REWRITABLE, MEDIA_DVD_P, true},
        {"cd-r", MEDIA_CD, MEDIA_CD, false},
        {"dvd-r", MEDIA_DVD_M, MEDIA_DVD_M, false},
    };
    // Each case gets a new name, Art0 to Art5, so each call adds a recorder instead of repeating a
    // name.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        std::string name = "Art" + std::to_string(n++);
        AddVirtualRecorder(name, c.kind);
        NERO_DEVICEHANDLE device = Open(name);
        ASSERT_NE(device, nullptr);
        NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->ncdiMediaType, c.mediaType);
        EXPECT_TRUE(info->ncdiIsWriteable);
        EXPECT_EQ((info->ncdiMediumFlags & NCDIMF_VIRTUALMULTISESSION) != 0, c.virtualMultisession);
        EXPECT_GT(info->ncdiFreeCapacityInBlocks, 0u);
        Api().NeroFreeMem(info);
        NERO_SCSI_DEVICE_INFOS *drives = Api().NeroGetAvailableDrivesEx(MEDIA_CD | MEDIA_DVD_ANY, nullptr);
        ASSERT_NE(drives, nullptr);
        for (DWORD i = 0; i < drives->nsdisNumDevInfos; ++i) {
            if (name == drives->nsdisDevInfos[i].nsdiDeviceName) {
                // Only the entry of this case's recorder is checked. Earlier recorders stay listed
                // because the entries accumulate.
                EXPECT_EQ(drives->nsdisDevInfos[i].nsdiMediaSupport, c.medium);
            }
        }
        Api().NeroFreeMem(drives);
    }
    // An unknown kind is no recorder, and the log says why.
    AddVirtualRecorder("Unbekannt", "bd-r");
    // "bd-r" is no known kind. Open must fail, and the error log must name the kind.
    EXPECT_EQ(Open("Unbekannt"), nullptr);
    EXPECT_NE(ErrorLog().find("bd-r"), std::string::npos) << ErrorLog();
}

TEST_F(VirtualDriveTest, WriteOnceDiscKeepsItsSessionsAndClosesForGood)
{
    std::string disc = AddVirtualRecorder("Einmal", "dvd-r");
    NERO_DEVICEHANDLE device = Open("Einmal");
    ASSERT_NE(device, nullptr);
    CNeroIsoTrack *track = TrackOf(nullptr, "eins.txt", "eins", "ERSTE");
    ASSERT_EQ(BurnTrack(device, track, kKeepOpen), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    Api().NeroFreeIsoTrack(track);
    // A blank write-once disc must not raise the non-empty-disc dialog.
    EXPECT_TRUE(std::find(m_rec.dialogs.begin(), m_rec.dialogs.end(), DLG_NON_EMPTY_CDRW) == m_rec.dialogs.end());

    // Session 2 continues session 1: both are on the disc, the import picks the last one.
    NERO_CD_STAMP stamp = nullptr;
    // Imports session 0 together with its stamp. TrackOf then appends zwei.txt and frees these
    // items.
    NERO_ISO_ITEM *items = Api().NeroImportIsoTrackEx(device, 0, &stamp, NIITEF_IMPORT_ISO_ONLY);
    ASSERT_NE(items, nullptr) << ErrorLog();
    track = TrackOf(items, "zwei.txt", "zwei", "ZWEITE");
    m_rec = Recording{};
    // Passing the stamp makes this burn continue the first session instead of starting a new disc.
    ASSERT_EQ(BurnTrack(device, track, kKeepOpen, stamp), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    Api().NeroFreeIsoTrack(track);
    Api().NeroFreeCDStamp(stamp);
    std::string toc = test::Run("xorriso -indev '" + disc + "' -toc 2>&1");
    EXPECT_NE(toc.find("ERSTE"), std::string::npos) << toc;
    EXPECT_NE(toc.find("ZWEITE"), std::string::npos) << toc;
    std::string listing = test::Run("xorriso -indev '" + disc + "' -find / -type f 2>/dev/null");
    EXPECT_NE(listing.find("/eins.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/zwei.txt"), std::string::npos) << listing;
    NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ncdiNumTracks, 2u);
    // The second track entry is the new session, with its volume name.
    EXPECT_STREQ(info->ncdiTrackInfos[1].ntiVolumeName, "ZWEITE");
    EXPECT_TRUE(info->ncdiIsWriteable);
    Api().NeroFreeMem(info);
    stamp = nullptr;
    items = Api().NeroImportIsoTrackEx(device, 1, &stamp, NIITEF_IMPORT_ISO_ONLY); // the last one
    int names = 0;
    for (NERO_ISO_ITEM *item = items; item; item = item->nextItem)
        ++names;
    EXPECT_EQ(names, 2) << "the last session holds both files";

    // A write-once disc cannot be erased, as on a real drive.
    EXPECT_EQ(Api().NeroGetCDRWErasingTime(device, NEROAPI_ERASE_QUICK), -3);
    EXPECT_EQ(Api().NeroEraseDisc(device, NEROAPI_ERASE_ENTIRE, 0, nullptr), -3);
    EXPECT_NE(test::Run("xorriso -indev '" + disc + "' -toc 2>&1").find("ZWEITE"), std::string::npos);

    // Session 3 closes the disc: it stays readable and takes nothing more.
    track = TrackOf(items, "drei.txt", "drei", "DRITTE");
    m_rec = Recording{};
    ASSERT_EQ(BurnTrack(device, track, kCloseDisc, stamp), NEROAPI_BURN_OK) << m_rec.AllLog() << ErrorLog();
    Api().NeroFreeIsoTrack(track);
    Api().NeroFreeCDStamp(stamp);
    // Closing the disc is recorded in the state file beside the disc file.
    EXPECT_NE(ReadFile(disc + ".state").find("finalized=yes"), std::string::npos);
    info = Api().NeroGetCDInfo(device, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->ncdiIsWriteable);
    EXPECT_EQ(info->ncdiFreeCapacityInBlocks, 0u);
    EXPECT_EQ(info->ncdiNumTracks, 3u);
    EXPECT_NE(info->ncdiMediumFlags & NCDIMF_FINALIZED, 0u);
    Api().NeroFreeMem(info);

    // Refused burns below must leave the disc file at exactly this size.
    int64_t size = FileSize(disc);
    stamp = nullptr;
    items = Api().NeroImportIsoTrackEx(device, 2, &stamp, NIITEF_IMPORT_ISO_ONLY);
    ASSERT_NE(items, nullptr) << "a closed disc still reads";
    for (NERO_CD_STAMP continued : {stamp, static_cast<NERO_CD_STAMP>(nullptr)}) {
        SCOPED_TRACE(continued ? "continued" : "new session");
        // Both rounds must fail. The continued round gets a copy, because items is still needed
        // and is freed only after the loop.
        track = TrackOf(continued ? Api().NeroCopyIsoItem(items) : nullptr, "vier.txt", "vier", "VIERTE");
        m_rec = Recording{};
        EXPECT_EQ(BurnTrack(device, track, kKeepOpen, continued), NEROAPI_BURN_FAILED);
        EXPECT_TRUE(m_rec.LogContains("abgeschlossen")) << m_rec.AllLog();
        Api().NeroFreeIsoTrack(track);
    }
    Api().NeroFreeIsoItemTree(items);
    Api().NeroFreeCDStamp(stamp);
    // Unchanged size, and VIERTE absent from the table of contents, show that nothing was added.
    EXPECT_EQ(FileSize(disc), size);
    EXPECT_EQ(test::Run("xorriso -indev '" + disc + "' -toc 2>&1").find("VIERTE"), std::string::npos);
}

} // namespace
} // namespace quenda::test
