// SPDX-License-Identifier: GPL-2.0-or-later
// Version, drive list, device status, disc information, items and handle checks.
#include "RecorderFixture.h"

#include <cstring>
#include <unistd.h>

namespace quenda::test {
namespace {

// Uses RecorderTest unchanged; it exists to group these tests under one name.
class BasicsTest : public RecorderTest
{};

// Linear search by device name; a null list yields nullptr, and with duplicate names the first
// match wins.
const NERO_SCSI_DEVICE_INFO *Find(const NERO_SCSI_DEVICE_INFOS *list, const std::string &name)
{
    for (DWORD i = 0; list && i < list->nsdisNumDevInfos; ++i) {
        if (name == list->nsdisDevInfos[i].nsdiDeviceName)
            return &list->nsdisDevInfos[i];
    }
    return nullptr;
}

TEST_F(BasicsTest, VersionIsAcceptedAndInitOnlyOnce)
{
    WORD v[4] = {};
    ASSERT_TRUE(Api().NeroGetAPIVersionEx(&v[0], &v[1], &v[2], &v[3], nullptr));
    EXPECT_EQ((std::vector<WORD>{v[0], v[1], v[2], v[3]}), (std::vector<WORD>{6, 3, 1, 4}));
    EXPECT_TRUE(Api().NeroSetExpectedAPIVersionEx(6, 3, 1, 4, nullptr));
    EXPECT_FALSE(Api().NeroSetExpectedAPIVersionEx(7, 0, 0, 0, nullptr));
    // The fixture has already initialised the library, so a second NeroInit is refused; a null
    // settings pointer instead reports invalid arguments.
    EXPECT_EQ(Api().NeroInit(&m_settings, nullptr), NEROAPI_INIT_ALREADY_INITIALISED);
    EXPECT_EQ(Api().NeroInit(nullptr, nullptr), NEROAPI_INIT_INVALID_ARGS);
}

TEST_F(BasicsTest, ListsImageAndVirtualRecorders)
{
    AddVirtualRecorder("Virtuelle CD", "cd");
    AddVirtualRecorder("Virtuelle DVD", "dvd");
    // The false argument leaves this recorder without a disc file, which keeps it out of the list
    // below.
    AddVirtualRecorder("Fehlt noch", "dvd", false);

    NERO_SCSI_DEVICE_INFOS *cdList = Api().NeroGetAvailableDrivesEx(MEDIA_CD, nullptr);
    ASSERT_NE(cdList, nullptr);
    const NERO_SCSI_DEVICE_INFO *image = Find(cdList, "Image Recorder");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->nsdiDevType, NEA_SCSI_DEVTYPE_WORM);
    EXPECT_TRUE(image->nsdiCapabilities & NSDI_IMAGE_RECORDER);
    // The image recorder has no device path, unlike virtual recorders, whose path is their disc
    // file.
    EXPECT_STREQ(image->nsdiDevicePath, "");
    EXPECT_EQ(Find(cdList, "Fehlt noch"), nullptr) << "a virtual recorder is listed only while its file exists";

    const NERO_SCSI_DEVICE_INFO *cd = Find(cdList, "Virtuelle CD");
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->nsdiDevType, NEA_SCSI_DEVTYPE_WORM);
    EXPECT_TRUE(cd->nsdiCapabilities & NSDI_DAO);
    EXPECT_FALSE(cd->nsdiCapabilities & NSDI_IMAGE_RECORDER);
    EXPECT_EQ(cd->nsdiMediaSupport, DWORD(MEDIA_CD));
    EXPECT_EQ(std::string(cd->nsdiDevicePath), m_dir + "/Virtuelle CD.disc");
    EXPECT_EQ(cd->nsdiWriteSpeeds.nsiBaseSpeedKBs, 150u);
    ASSERT_GT(cd->nsdiWriteSpeeds.nsiNumSupportedSpeeds, 0u);
    // CD speeds are whole multiples of the 150 KB/s base.
    EXPECT_EQ(cd->nsdiWriteSpeeds.nsiSupportedSpeedsKBs[0] % 150, 0u);
    Api().NeroFreeMem(cdList);

    NERO_SCSI_DEVICE_INFOS *dvdList = Api().NeroGetAvailableDrivesEx(MEDIA_DVD_ANY, nullptr);
    const NERO_SCSI_DEVICE_INFO *dvd = Find(dvdList, "Virtuelle DVD");
    ASSERT_NE(dvd, nullptr);
    EXPECT_TRUE(dvd->nsdiMediaSupport & (MEDIA_DVD_M | MEDIA_DVD_P | MEDIA_DVD_RAM));
    // For DVD both the base speed and the first supported speed are 1385 KB/s.
    EXPECT_EQ(dvd->nsdiWriteSpeeds.nsiBaseSpeedKBs, 1385u);
    EXPECT_EQ(dvd->nsdiWriteSpeeds.nsiSupportedSpeedsKBs[0], 1385u);
    Api().NeroFreeMem(dvdList);
}

struct ChangeCount
{
    int calls = 0;
};

// Drive-change callback; the opaque pointer is the ChangeCount handed over at registration.
void OnDriveChange(void *data)
{
    ++static_cast<ChangeCount *>(data)->calls;
}

TEST_F(BasicsTest, ReadinessFollowsTheVirtualDiscFileAndReportsDriveChanges)
{
    std::string path = AddVirtualRecorder("Wechsel", "dvd");
    ChangeCount changes;
    // Registered before the device is opened, so any change seen during the open would already
    // count; the test expects none.
    ASSERT_TRUE(Api().NeroRegisterDriveChangeCallback(&OnDriveChange, &changes));
    NERO_DEVICEHANDLE device = Open("Wechsel");
    ASSERT_NE(device, nullptr);
    NERO_DEVICEHANDLE image = Open("Image Recorder");
    ASSERT_NE(image, nullptr);

    EXPECT_EQ(Api().NeroIsDeviceReady(device), NDR_READY);
    EXPECT_EQ(Api().NeroIsDeviceReady(image), NDR_READY);
    EXPECT_EQ(changes.calls, 0);

    // Readiness is decided from the disc file's existence at each query, and the change callback
    // fires from within that query, only when the state flips.
    unlink(path.c_str());
    EXPECT_EQ(Api().NeroIsDeviceReady(device), NDR_GONE);
    EXPECT_EQ(changes.calls, 1) << "the recorder vanished";
    EXPECT_EQ(Api().NeroIsDeviceReady(device), NDR_GONE);
    EXPECT_EQ(changes.calls, 1) << "no change, no call";

    // An empty file is enough to make the recorder ready again, giving the second change.
    WriteFile(path, "");
    EXPECT_EQ(Api().NeroIsDeviceReady(device), NDR_READY);
    EXPECT_EQ(changes.calls, 2) << "the recorder came back";
    EXPECT_TRUE(Api().NeroUnregisterDriveChangeCallback(&OnDriveChange, &changes));
    // The pair is already removed, so a second unregister reports failure.
    EXPECT_FALSE(Api().NeroUnregisterDriveChangeCallback(&OnDriveChange, &changes));
}

TEST_F(BasicsTest, BlankVirtualDiscInformation)
{
    AddVirtualRecorder("Leer", "cd");
    NERO_DEVICEHANDLE device = Open("Leer");
    ASSERT_NE(device, nullptr);
    NERO_CD_INFO *info = Api().NeroGetCDInfo(device, 0);
    ASSERT_NE(info, nullptr);
    // A blank disc has its whole capacity free.
    EXPECT_EQ(info->ncdiFreeCapacityInBlocks, 359847u);
    EXPECT_EQ(info->ncdiTotalCapacity, 359847u);
    EXPECT_TRUE(info->ncdiIsWriteable);
    // A blank virtual CD reports itself as rewritable and supporting virtual multisession, with no
    // tracks and no sessions.
    EXPECT_EQ(info->ncdiMediaType, DWORD(MEDIA_CD | MEDIA_REWRITABLE));
    EXPECT_TRUE(info->ncdiMediumFlags & NCDIMF_VIRTUALMULTISESSION);
    EXPECT_EQ(info->ncdiNumTracks, 0u);
    Api().NeroFreeMem(info);
    NERO_VMS_INFO *vms = Api().NeroGetVMSInfo(device, 0);
    ASSERT_NE(vms, nullptr);
    EXPECT_EQ(vms->nvmsiNumSessions, 0u);
    Api().NeroFreeMem(vms);

    // A virtual recorder gives a non-negative erase time, while the image recorder gives -2,
    // distinct from the -1 for an invalid handle.
    EXPECT_EQ(Api().NeroGetCDRWErasingTime(device, NEROAPI_ERASE_QUICK) >= 0, true);
    NERO_DEVICEHANDLE image = Open("Image Recorder");
    EXPECT_EQ(Api().NeroGetCDRWErasingTime(image, NEROAPI_ERASE_QUICK), -2);
}

TEST_F(BasicsTest, CopiedItemsAreIndependent)
{
    NERO_ISO_ITEM *item = Api().NeroCreateIsoItemOfSize(592);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->itemSize, int(sizeof(NERO_ISO_ITEM))); // asked for less than the structure: the structure
    EXPECT_EQ(item->nextItem, nullptr);
    item->longFileName = strdup("Bücher");
    item->longSourceFilePath = strdup("/tmp/irgendwo");
    item->nextItem = Api().NeroCreateIsoItemOfSize(592);
    // Even a tiny requested size is raised to at least the structure size.
    item->subDirFirstItem = Api().NeroCreateIsoItemOfSize(10);
    EXPECT_GE(item->subDirFirstItem->itemSize, int(sizeof(NERO_ISO_ITEM)));

    // The copy duplicates the strings but drops both links, so it survives freeing the original
    // tree and is freed on its own.
    NERO_ISO_ITEM *copy = Api().NeroCopyIsoItem(item);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->longFileName, "Bücher");
    EXPECT_NE(copy->longFileName, item->longFileName);
    EXPECT_EQ(copy->nextItem, nullptr);
    EXPECT_EQ(copy->subDirFirstItem, nullptr);
    Api().NeroFreeIsoItemTree(item);
    EXPECT_STREQ(copy->longSourceFilePath, "/tmp/irgendwo");
    Api().NeroFreeIsoItem(copy);
}

TEST_F(BasicsTest, NullAndUnknownHandlesAreRefused)
{
    // The address of the settings is never a handle returned by open, so it must be refused the
    // same way as null.
    auto *bogus = reinterpret_cast<NERO_DEVICEHANDLE>(&m_settings);
    for (NERO_DEVICEHANDLE device : {NERO_DEVICEHANDLE(nullptr), bogus}) {
        EXPECT_EQ(Api().NeroGetCDInfo(device, 0), nullptr);
        EXPECT_EQ(Api().NeroGetVMSInfo(device, 0), nullptr);
        EXPECT_EQ(Api().NeroIsDeviceReady(device), NDR_ERROR);
        EXPECT_EQ(Api().NeroGetCDRWErasingTime(device, NEROAPI_ERASE_QUICK), -1);
        // A non-zero result means the erase was refused.
        EXPECT_NE(Api().NeroEraseDisc(device, NEROAPI_ERASE_QUICK, 0, nullptr), 0);
        EXPECT_EQ(Api().NeroImportIsoTrackEx(device, 0, nullptr, 0), nullptr);
        EXPECT_EQ(Api().NeroBurn(device, NERO_ISO_AUDIO_MEDIA, nullptr, 0, 0, nullptr), NEROAPI_BURN_INVALID_DRIVE);
        Api().NeroCloseDevice(device);
    }
    EXPECT_EQ(Api().NeroOpenDevice(nullptr), nullptr);
    Api().NeroFreeIsoTrack(nullptr);
    // Pointers that are not the library's own are passed to the free functions, and the test
    // expects them to return normally.
    Api().NeroFreeIsoTrack(reinterpret_cast<CNeroIsoTrack *>(&m_settings));
    Api().NeroFreeCDStamp(&m_settings);
    Api().NeroFreeIsoItem(nullptr);
    Api().NeroFreeIsoItemTree(nullptr);
    EXPECT_EQ(Api().NeroCopyIsoItem(nullptr), nullptr);
    // The refusals leave the invalid-handle message in the error log.
    EXPECT_NE(ErrorLog().find("ungültiges Gerätehandle"), std::string::npos);

    // The localized prompt is allocated by the library and goes back through NeroFreeMem.
    char *text = Api().NeroGetLocalizedWaitCDTexts(NERO_WAITCD_WRITE);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("Datenträger"), std::string::npos);
    Api().NeroFreeMem(text);
}

TEST_F(BasicsTest, TrackOfAMissingSourceFileIsRefusedWithItsName)
{
    NERO_ISO_ITEM *item = FileItem("weg.txt", m_dir + "/gibt-es-nicht.txt");
    // The source path does not exist, so no track is made and the error log names that path.
    EXPECT_EQ(Api().NeroCreateIsoTrackEx(item, "X", NCITEF_CREATE_ISO_FS), nullptr);
    Api().NeroFreeIsoItemTree(item);
    EXPECT_NE(ErrorLog().find("gibt-es-nicht.txt"), std::string::npos);
}

// A caller's item tree whose links lead back to an item already met is refused, not walked
// for ever (or until the stack runs out).
TEST_F(BasicsTest, TrackOfItemsLinkedInACircleIsRefused)
{
    WriteFile(m_dir + "/a.txt", "a");
    NERO_ISO_ITEM *file = FileItem("a.txt", m_dir + "/a.txt");
    NERO_ISO_ITEM *folder = FolderItem("Kreis", file);
    // The folder's only child links onward to the folder, closing the circle the track builder
    // must detect.
    file->nextItem = folder; // the folder holds itself
    EXPECT_EQ(Api().NeroCreateIsoTrackEx(folder, "X", NCITEF_CREATE_ISO_FS), nullptr);
    EXPECT_NE(ErrorLog().find("Kreisbezug"), std::string::npos) << ErrorLog();
    // Cuts the circle so that freeing walks an ordinary tree.
    file->nextItem = nullptr;
    Api().NeroFreeIsoItemTree(folder);
}

} // namespace
} // namespace quenda::test
