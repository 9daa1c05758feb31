/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * The C interface of Quenda's recording library (libNeroAPI.so).
 *
 * The library and the disc engine's binding both include this header; it is the
 * only description of what crosses the boundary. Memory rules:
 *  - lists and texts the library returns (drive lists, disc and session
 *    information, log texts, wait texts) are freed with NeroFreeMem;
 *  - NERO_ISO_ITEMs own their longFileName and longSourceFilePath (malloc'ed;
 *    the caller may assign strdup() results) and their importinfo; NeroFreeIsoItem
 *    frees one item, never the items it links to; NeroFreeIsoItemTree frees an
 *    item, its children and its following siblings;
 *  - a track (NeroCreateIsoTrackEx) takes a snapshot of the item tree: the items
 *    may be freed or relinked while the track lives.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(NEROAPI_BUILDING_LIBRARY)
#define NEROAPI_EXPORT __attribute__((visibility("default")))
#else
#define NEROAPI_EXPORT
#endif

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
typedef uint32_t DWORD;
typedef uint16_t WORD;

#define NEROAPI_LIBRARY_FILE_NAME "libNeroAPI.so"
#define NEROAPI_VERSION_MAJOR 6
#define NEROAPI_VERSION_MINOR 3
#define NEROAPI_VERSION_RELEASE 1
#define NEROAPI_VERSION_BUILD 4

/* ---- handles ---------------------------------------------------------------------------- */
typedef struct NeroDevice *NERO_DEVICEHANDLE;
typedef struct NeroIsoTrack CNeroIsoTrack;
typedef struct NeroImportInfo CImportInfo;
typedef void *NERO_CD_STAMP; /* opaque session stamp, freed with NeroFreeCDStamp */

/* ---- media ------------------------------------------------------------------------------ */
typedef DWORD NERO_MEDIA_TYPE; /* a set of the bits below */
enum
{
    MEDIA_NONE = 0,
    MEDIA_CD = 0x00001, /* CD-R and CD-RW */
    MEDIA_DDCD = 0x00002,
    MEDIA_DVD_M = 0x00004, /* DVD-R, DVD-RW */
    MEDIA_DVD_P = 0x00008, /* DVD+R, DVD+RW */
    MEDIA_DVD_RAM = 0x00010,
    MEDIA_REWRITABLE = 0x10000 /* added to a disc's type when the disc can be erased */
};
#define MEDIA_DVD_ANY (MEDIA_DVD_M | MEDIA_DVD_P | MEDIA_DVD_RAM)

/* ---- settings and callbacks ------------------------------------------------------------- */
typedef BOOL (*NERO_IDLE_CALLBACK)(void *pUserData);

/* User-dialog requests; the data argument and the answers are described per request. */
typedef int NeroUserDlgInOut;
enum
{
    DLG_AUTO_INSERT = 10,
    DLG_AUTO_INSERT_RESTART = 11,
    DLG_DISCONNECT_RESTART = 12,
    DLG_OVERBURN = 13, /* data beyond the capacity; answer 1 = go on, 0 = stop */
    DLG_WAITCD = 15,   /* data: (intptr_t) NERO_WAITCD_TYPE */
    DLG_WAITCD_REMINDER = 16,
    DLG_WAITCD_DONE = 17,
    DLG_NON_EMPTY_CDRW_TAO = 19, /* answer 1 = go on */
    DLG_FILESEL_IMAGE = 20,      /* data: char[NERO_IMAGE_PATH_MAX]; answer 1 = name given */
    DLG_NO_SPACE_FOR_IMAGE = 21,
    DLG_NON_EMPTY_CDRW = 22, /* answer DLG_RETURN_CONTINUE (5) after erasing, DLG_RETURN_EXIT (4) */
    DLG_COMP_REC_CONFLICT = 23,
    DLG_WRONG_MEDIUM = 24
};
enum
{
    DLG_RETURN_FALSE = 0,
    DLG_RETURN_TRUE = 1,
    DLG_RETURN_EXIT = 4,
    DLG_RETURN_CONTINUE = 5,
    DLG_RETURN_NOT_HANDLED = -1
};
#define NERO_IMAGE_PATH_MAX 4096

typedef NeroUserDlgInOut (*NERO_USER_DIALOG)(void *pUserData, NeroUserDlgInOut type, void *data);

typedef struct tag_NERO_CALLBACK
{
    void *ncCallbackFunction;
    void *ncUserData;
} NERO_CALLBACK;

typedef struct tag_NERO_SETTINGS
{
    const char *nstNeroFilesPath;
    const char *nstVendor;
    const char *nstSoftware;
    const char *nstLanguageFile;
    NERO_CALLBACK nstIdle;       /* NERO_IDLE_CALLBACK */
    NERO_CALLBACK nstUserDialog; /* NERO_USER_DIALOG */
    BOOL nstEnableOverburn;
    DWORD nstOverburnSize;
} NERO_SETTINGS;

typedef enum
{
    NEROAPI_INIT_OK = 0,
    NEROAPI_INIT_INVALID_ARGS = 1,
    NEROAPI_INIT_UNSPECIFIED_ERROR = 2,
    NEROAPI_INIT_INVALID_SERIAL_NUM = 3,
    NEROAPI_INIT_DEMOVERSION_EXPIRED = 4,
    NEROAPI_INIT_ALREADY_INITIALISED = 5,
    NEROAPI_INIT_CANNOT_LOCK = 6
} NEROAPI_INIT_ERROR;

/* Progress record: the library calls these on the thread that called NeroBurn. The progress
 * callback's return value carries no meaning (the engine always returns TRUE); only the aborted
 * callback (and the idle callback of the settings record) stop a running operation. */
typedef enum
{
    NERO_TEXT_INFO = 0,
    NERO_TEXT_STOP = 1,
    NERO_TEXT_EXCLAMATION = 2,
    NERO_TEXT_QUESTION = 3,
    NERO_TEXT_DRIVE = 4,
    NERO_TEXT_FILE = 5,
    NERO_TEXT_UNSPECIFIED = 6
} NERO_TEXT_TYPE;

typedef enum
{
    NERO_PHASE_UNSPECIFIED = -1,
    NERO_PHASE_START_WRITE = 8,
    NERO_PHASE_VERIFY_COMPILATION = 25,
    NERO_PHASE_DONE_WRITE = 37 /* the data is written */
} NERO_MAJOR_PHASE;

typedef BOOL (*NERO_PROGRESS_CALLBACK)(void *pUserData, DWORD dwProgressInPercent);
typedef BOOL (*NERO_ABORTED_CALLBACK)(void *pUserData);
typedef void (*NERO_ADD_LOG_LINE_CALLBACK)(void *pUserData, NERO_TEXT_TYPE type, const char *text);
typedef void (*NERO_SET_PHASE_CALLBACK)(void *pUserData, const char *text);
typedef void (*NERO_DISABLE_ABORT_CALLBACK)(void *pUserData, BOOL abortEnabled);
typedef void (*NERO_SET_MAJOR_PHASE_CALLBACK)(void *pUserData, NERO_MAJOR_PHASE phase, void *reserved);
typedef BOOL (*NERO_SUB_TASK_PROGRESS_CALLBACK)(void *pUserData, DWORD dwProgressInPercent);

typedef struct tag_NERO_PROGRESS
{
    NERO_PROGRESS_CALLBACK npProgressCallback;
    NERO_ABORTED_CALLBACK npAbortedCallback;
    NERO_ADD_LOG_LINE_CALLBACK npAddLogLineCallback;
    NERO_SET_PHASE_CALLBACK npSetPhaseCallback;
    void *npUserData;
    NERO_DISABLE_ABORT_CALLBACK npDisableAbortCallback;
    NERO_SET_MAJOR_PHASE_CALLBACK npSetMajorPhaseCallback;
    NERO_SUB_TASK_PROGRESS_CALLBACK npSubTaskProgressCallback;
} NERO_PROGRESS;

typedef void (*NERO_DRIVECHANGE_CALLBACK)(void *pUserData);

/* ---- drives ----------------------------------------------------------------------------- */
enum
{
    NEA_SCSI_DEVTYPE_UNKNOWN = 0,
    NEA_SCSI_DEVTYPE_WORM = 1, /* a writing device */
    NEA_SCSI_DEVTYPE_CDROM = 2
};
enum
{
    NSDI_ALLOWED = 0x00001,
    NSDI_DAO = 0x00002, /* can write Disk-at-Once */
    NSDI_READ_CD_TEXT = 0x00004,
    NSDI_BUF_UNDERRUN_PROT = 0x00010,
    NSDI_IMAGE_RECORDER = 0x00040,  /* writes an image file instead of a disc */
    NSDI_VIRTUAL_RECORDER = 0x10000 /* a regular file used as a drive */
};

#define NERO_MAX_SPEEDS 64
typedef struct tag_NERO_SPEED_INFOS
{
    DWORD nsiNumSupportedSpeeds;
    DWORD nsiBaseSpeedKBs; /* KB/s of "1x" for the queried medium: 150 CD, 1385 DVD */
    DWORD nsiSupportedSpeedsKBs[NERO_MAX_SPEEDS];
    DWORD nsiSupportedSpeeds[NERO_MAX_SPEEDS]; /* in multiples of the base speed */
} NERO_SPEED_INFOS;

typedef struct tag_NERO_SCSI_DEVICE_INFO
{
    char nsdiDeviceName[64];
    char nsdiDriveLetter; /* always 0 here: see nsdiDevicePath */
    int nsdiDevType;
    DWORD nsdiCapabilities;
    NERO_SPEED_INFOS nsdiReadSpeeds;
    NERO_SPEED_INFOS nsdiWriteSpeeds;
    DWORD nsdiMediaSupport; /* NERO_MEDIA_TYPE bits the recorder writes */
    DWORD nsdiDriveBufferSize;
    char nsdiDevicePath[1024]; /* "/dev/sr0", the virtual recorder's file; empty for the image recorder */
    DWORD nsdiReserved[16];
} NERO_SCSI_DEVICE_INFO;

typedef struct tag_NERO_SCSI_DEVICE_INFOS
{
    DWORD nsdisNumDevInfos;
    NERO_SCSI_DEVICE_INFO nsdisDevInfos[1];
} NERO_SCSI_DEVICE_INFOS;

/* NeroIsDeviceReady */
typedef enum
{
    NDR_READY = 0,
    NDR_BUSY = 1,
    NDR_ERROR = 2,
    NDR_READING = 3,
    NDR_GONE = 4,
    NDR_NO_DISC = 5,
    NDR_TRAY_OPEN = 6,
    NDR_NO_DISC_NOT_READY = 7
} NERO_DRIVESTATUS_RESULT;

/* ---- disc information ------------------------------------------------------------------- */
enum
{
    NTT_UNKNOWN = 0,
    NTT_AUDIO = 1,
    NTT_DATA = 2
};
typedef struct tag_NERO_TRACK_INFO
{
    DWORD ntiSessionNumber; /* from 1 */
    DWORD ntiTrackNumber;   /* from 1 */
    int ntiTrackType;
    DWORD ntiTrackStartBlk;
    DWORD ntiTrackLengthInBlks;
    char ntiVolumeName[33];
    DWORD ntiReserved[8];
} NERO_TRACK_INFO;

enum
{
    NCDIMF_VIRTUALMULTISESSION = 1, /* random-access medium with emulated sessions */
    NCDIMF_FINALIZED = 2
};

typedef struct tag_NERO_CD_INFO
{
    DWORD ncdiFreeCapacityInBlocks; /* 2048-byte blocks */
    BOOL ncdiIsWriteable;
    NERO_MEDIA_TYPE ncdiMediaType;
    DWORD ncdiMediumFlags;
    DWORD ncdiTotalCapacity; /* blocks */
    char ncdiMediumName[64]; /* "CD-RW", "DVD+R", "Virtueller Datenträger", ... */
    DWORD ncdiReserved[16];
    DWORD ncdiNumTracks;
    NERO_TRACK_INFO ncdiTrackInfos[1];
} NERO_CD_INFO;

typedef struct tag_NERO_VMS_SESSION
{
    DWORD nvmssStartBlk;
    DWORD nvmssLengthInBlks;
    char nvmssVolumeName[33];
} NERO_VMS_SESSION;

typedef struct tag_NERO_VMS_INFO
{
    DWORD nvmsiNextWritableAddress;
    DWORD nvmsiNumSessions;
    NERO_VMS_SESSION nvmsiSessionInfo[1];
} NERO_VMS_INFO;

/* ---- compilation items ------------------------------------------------------------------ */
/* Entry time as the library stores it: year since 1900, month from 0. */
typedef struct tag_NERO_ITEM_TIME
{
    int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
} NERO_ITEM_TIME;

typedef struct tag_NERO_ISO_ITEM
{
    char fileName[252]; /* unused: see longFileName */
    BOOL isDirectory;
    BOOL isReference;         /* refers to data of an earlier session */
    char sourceFilePath[252]; /* unused: see longSourceFilePath */
    struct tag_NERO_ISO_ITEM *subDirFirstItem;
    struct tag_NERO_ISO_ITEM *nextItem;
    void *userData;
    int64_t dataStartSec; /* first block of the data of an imported file */
    int64_t dataLength;   /* bytes */
    NERO_ITEM_TIME entryTime;
    int itemSize;            /* the size the item was created with */
    CImportInfo *importinfo; /* library-owned; set on imported items */
    char *longFileName;
    char *longSourceFilePath;
} NERO_ISO_ITEM;

/* NeroCreateIsoTrackEx flags */
enum
{
    NCITEF_USE_JOLIET = 1,
    NCITEF_USE_MODE2 = 2,
    NCITEF_USE_ROCKRIDGE = 4,
    NCITEF_CREATE_ISO_FS = 8,
    NCITEF_CREATE_UDF_FS = 16,
    NCITEF_RELAX_JOLIET = 8192
};

/* NeroImportIsoTrackEx / NeroImportDataTrack flags */
enum
{
    NIITEF_IMPORT_ROCKRIDGE = 1,
    NIITEF_IMPORT_ISO_ONLY = 2,
    NIITEF_PREFER_ROCKRIDGE = 4,
    NIITEF_IMPORT_UDF = 8,
    NIITEF_IMPORT_VMS_SESSION = 16 /* the number is a session of a virtual-multisession medium */
};

typedef struct tag_NERO_IMPORT_DATA_TRACK_INFO
{
    DWORD nidtiSize;
    char nidtiVolumeName[33];
} NERO_IMPORT_DATA_TRACK_INFO;

typedef enum
{
    NIDTR_NO_ERROR = 0,
    NIDTR_GENERIC_ERROR = 1,
    NIDTR_DRIVE_ERROR = 2,
    NIDTR_READ_ERROR = 3,
    NIDTR_INVALID_FS = 4,
    NIDTR_INVALID_TRACKNUMBER = 5
} NERO_IMPORT_DATA_TRACK_RESULT;

/* ---- burning ---------------------------------------------------------------------------- */
typedef enum
{
    NERO_ISO_AUDIO_MEDIA = 0,
    NERO_VIDEO_CD = 1,
    NERO_BURN_IMAGE_MEDIA = 2,
    NERO_FREESTYLE_CD = 3,
    NERO_FILE_SYSTEM_CONTAINER_MEDIA = 4
} NERO_CD_FORMAT;

/* NeroBurn flags */
enum
{
    NBF_SPEED_TEST = 1,
    NBF_SIMULATE = 2,
    NBF_WRITE = 4,
    NBF_DAO = 8,
    NBF_CLOSE_SESSION = 16, /* leave the disc appendable; without it the disc is finalised */
    NBF_CD_TEXT = 32,
    NBF_BUF_UNDERRUN_PROT = 64,
    NBF_DETECT_NON_EMPTY_CDRW = 256,
    NBF_DISABLE_EJECT = 512,
    NBF_VERIFY = 1024
};

typedef enum
{
    NEROAPI_BURN_OK = 0,
    NEROAPI_BURN_UNKNOWN_CD_FORMAT = 1,
    NEROAPI_BURN_INVALID_DRIVE = 2,
    NEROAPI_BURN_FAILED = 3,
    NEROAPI_BURN_FUNCTION_NOT_ALLOWED = 4,
    NEROAPI_BURN_DRIVE_NOT_ALLOWED = 5,
    NEROAPI_BURN_USER_ABORT = 6,
    NEROAPI_BURN_BAD_MESSAGE_FILE = 7
} NEROAPI_BURN_ERROR;

typedef struct tag_NERO_WRITE_CD
{
    const char *nwcdArtist;
    const char *nwcdTitle;
    CNeroIsoTrack *nwcdIsoTrack;
    BOOL nwcdCDExtra;
    NERO_CD_STAMP nwcdpCDStamp; /* the session to continue, or NULL */
    DWORD nwcdNumTracks;        /* audio tracks: always 0 here */
    NERO_MEDIA_TYPE nwcdMediaType;
    DWORD nwcdReserved[32];
} NERO_WRITE_CD;

typedef struct tag_NERO_WRITE_IMAGE
{
    char nwiImageFileName[256]; /* unused: see nwiLongImageFileName */
    NERO_MEDIA_TYPE nwiMediaType;
    const char *nwiLongImageFileName;
    DWORD nwiReserved[28];
} NERO_WRITE_IMAGE;

/* NeroGetLocalizedWaitCDTexts */
typedef enum
{
    NERO_WAITCD_WRITE = 0,
    NERO_WAITCD_SIMULATION = 1,
    NERO_WAITCD_AUTOEJECTLOAD = 2,
    NERO_WAITCD_REINSERT = 3,
    NERO_WAITCD_NEXTCD = 4,
    NERO_WAITCD_WAITING = 5,
    NERO_WAITCD_MEDIA_ERROR = 6
} NERO_WAITCD_TYPE;

/* NeroGetCDRWErasingTime / NeroEraseDisc */
typedef enum
{
    NEROAPI_ERASE_ENTIRE = 0,
    NEROAPI_ERASE_QUICK = 1
} NEROAPI_CDRW_ERASE_MODE;
enum
{
    NEDF_DISABLE_EJECT = 1
};

/* ---- the exported functions ------------------------------------------------------------- */
/* Every name the binding looks up. NEROAPI_FUNCTIONS(X) expands X(return, name, params) once
 * per function, so the library's definitions and the binding's table cannot drift apart. */
#define NEROAPI_FUNCTIONS(X)                                                                                           \
    X(void, NeroFreeMem, (void *pMem))                                                                                 \
    X(char *, NeroGetLastError, (void))                                                                                \
    X(char *, NeroGetErrorLog, (void))                                                                                 \
    X(void, NeroClearErrors, (void))                                                                                   \
    X(BOOL, NeroGetAPIVersionEx, (WORD * majHi, WORD * majLo, WORD * minHi, WORD * minLo, void *reserved))             \
    X(BOOL, NeroSetExpectedAPIVersionEx, (WORD majHi, WORD majLo, WORD minHi, WORD minLo, char *reserved))             \
    X(NEROAPI_INIT_ERROR, NeroInit, (const NERO_SETTINGS *pSettings, const char *reserved))                            \
    X(void, NeroDone, (void))                                                                                          \
    X(int, NeroSetOption, (int option, void *value))                                                                   \
    X(NERO_SCSI_DEVICE_INFOS *, NeroGetAvailableDrivesEx, (NERO_MEDIA_TYPE mediaType, void *reserved))                 \
    X(char *, NeroGetTypeNameOfMedia, (NERO_MEDIA_TYPE media, BOOL recordable))                                        \
    X(NERO_DEVICEHANDLE, NeroOpenDevice, (const NERO_SCSI_DEVICE_INFO *pDevInfo))                                      \
    X(void, NeroCloseDevice, (NERO_DEVICEHANDLE hDevice))                                                              \
    X(NERO_SPEED_INFOS *, NeroGetAvailableSpeeds,                                                                      \
      (NERO_DEVICEHANDLE hDevice, int accessType, NERO_MEDIA_TYPE media, void *reserved))                              \
    X(int, NeroSetDeviceOption, (NERO_DEVICEHANDLE hDevice, int option, void *value))                                  \
    X(void *, NeroGetDeviceOption, (NERO_DEVICEHANDLE hDevice, int option, void *reserved))                            \
    X(NERO_CD_INFO *, NeroGetCDInfo, (NERO_DEVICEHANDLE hDevice, DWORD flags))                                         \
    X(NERO_CD_INFO *, NeroGetDiscImageInfo, (const char *imagePath, void *reserved))                                   \
    X(NERO_ISO_ITEM *, NeroCreateIsoItemOfSize, (size_t itemSize))                                                     \
    X(void, NeroFreeIsoItem, (NERO_ISO_ITEM * item))                                                                   \
    X(NERO_ISO_ITEM *, NeroCopyIsoItem, (const NERO_ISO_ITEM *item))                                                   \
    X(CNeroIsoTrack *, NeroCreateIsoTrackEx, (NERO_ISO_ITEM * root, const char *name, DWORD flags))                    \
    X(void, NeroFreeIsoTrack, (CNeroIsoTrack * track))                                                                 \
    X(NERO_ISO_ITEM *, NeroImportIsoTrackEx,                                                                           \
      (NERO_DEVICEHANDLE hDevice, DWORD trackNumber, NERO_CD_STAMP * ppCDStamp, DWORD flags))                          \
    X(void, NeroFreeCDStamp, (NERO_CD_STAMP pCDStamp))                                                                 \
    X(void *, NeroCreateFileSystemContainer, (void *reserved))                                                         \
    X(NEROAPI_BURN_ERROR, NeroBurn,                                                                                    \
      (NERO_DEVICEHANDLE hDevice, NERO_CD_FORMAT format, const void *pWriteCD, DWORD flags, DWORD speedKBs,            \
       NERO_PROGRESS *pProgress))                                                                                      \
    X(int, NeroDAE,                                                                                                    \
      (NERO_DEVICEHANDLE hDevice, DWORD start, DWORD length, const char *target, DWORD speed,                          \
       NERO_CALLBACK *progress))                                                                                       \
    X(NERO_DRIVESTATUS_RESULT, NeroIsDeviceReady, (NERO_DEVICEHANDLE hDevice))                                         \
    X(int, NeroEjectLoadCD, (NERO_DEVICEHANDLE hDevice, BOOL eject))                                                   \
    X(int, NeroWaitForMedia, (NERO_DEVICEHANDLE hDevice, NERO_MEDIA_TYPE media, DWORD flags, void *reserved))          \
    X(char *, NeroGetLocalizedWaitCDTexts, (NERO_WAITCD_TYPE type))                                                    \
    X(int, NeroGetCDRWErasingTime, (NERO_DEVICEHANDLE hDevice, NEROAPI_CDRW_ERASE_MODE mode))                          \
    X(int, NeroEraseCDRW, (NERO_DEVICEHANDLE hDevice, NEROAPI_CDRW_ERASE_MODE mode))                                   \
    X(void *, NeroAudioCreateTargetItem, (int type))                                                                   \
    X(BOOL, NeroAudioCloseItem, (void *item))                                                                          \
    X(BOOL, NeroAudioGUIConfigureItem, (void **item, void *window))                                                    \
    X(BOOL, NeroAudioGetFormatInfo, (int index, void *info))                                                           \
    X(DWORD, NeroGetAPIVersion, (void))                                                                                \
    X(BOOL, NeroSetExpectedAPIVersion, (DWORD version))                                                                \
    X(void *, NeroCreateBlockWriterInterface, (NERO_DEVICEHANDLE hDevice, DWORD flags))                                \
    X(void *, NeroCreateBlockReaderInterface, (NERO_DEVICEHANDLE hDevice, DWORD flags))                                \
    X(void *, NeroCreateBlockAccessFromImage, (const char *imagePath, void *reserved))                                 \
    X(int, NeroGetSupportedAccessModesForDevice, (NERO_DEVICEHANDLE hDevice))                                          \
    X(char *, NeroGetLastErrors, (int errorLevel, DWORD flags, void *reserved))                                        \
    X(int, NeroGetLastDriveError, (NERO_DEVICEHANDLE hDevice, void *reserved))                                         \
    X(BOOL, NeroUpdateDeviceInfo, (NERO_DEVICEHANDLE hDevice, DWORD flags, void *reserved))                            \
    X(NERO_VMS_INFO *, NeroGetVMSInfo, (NERO_DEVICEHANDLE hDevice, DWORD flags))                                       \
    X(void *, NeroCreateProgress, (void))                                                                              \
    X(void, NeroFreeIsoItemTree, (NERO_ISO_ITEM * item))                                                               \
    X(int64_t, NeroEstimateTrackSize, (CNeroIsoTrack * track, DWORD flags, void *reserved))                            \
    X(int, NeroInitImageRecorder,                                                                                      \
      (NERO_DEVICEHANDLE hDevice, const char *imagePath, DWORD flags, NERO_MEDIA_TYPE media, void *reserved))          \
    X(int, NeroWaitForDisc,                                                                                            \
      (NERO_DEVICEHANDLE hDevice, NERO_MEDIA_TYPE media, DWORD flags, NERO_PROGRESS * pProgress, DWORD timeout,        \
       void *reserved))                                                                                                \
    X(int, NeroEraseDisc, (NERO_DEVICEHANDLE hDevice, NEROAPI_CDRW_ERASE_MODE mode, DWORD flags, void *reserved))      \
    X(BOOL, NeroRegisterDriveStatusCallback,                                                                           \
      (int type, const NERO_SCSI_DEVICE_INFO *dev, void *callback, void *pUserData))                                   \
    X(BOOL, NeroUnregisterDriveStatusCallback,                                                                         \
      (int type, const NERO_SCSI_DEVICE_INFO *dev, void *callback, void *pUserData))                                   \
    X(BOOL, NeroRegisterDriveChangeCallback, (NERO_DRIVECHANGE_CALLBACK callback, void *pUserData))                    \
    X(BOOL, NeroUnregisterDriveChangeCallback, (NERO_DRIVECHANGE_CALLBACK callback, void *pUserData))                  \
    X(NERO_ISO_ITEM *, NeroImportDataTrack,                                                                            \
      (NERO_DEVICEHANDLE hDevice, DWORD trackNumber, NERO_CD_STAMP * ppCDStamp, NERO_IMPORT_DATA_TRACK_INFO * pInfo,   \
       DWORD flags, NERO_IMPORT_DATA_TRACK_RESULT * pResult, void *reserved))

#define NEROAPI_DECLARE(ret, name, params) NEROAPI_EXPORT ret name params;
NEROAPI_FUNCTIONS(NEROAPI_DECLARE)
#undef NEROAPI_DECLARE

#ifdef __cplusplus
}
#endif
