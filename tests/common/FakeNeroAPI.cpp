// SPDX-License-Identifier: GPL-2.0-or-later
#include "FakeNeroAPI.h"

#include <QByteArray>
#include <QFile>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace quenda::test {

namespace {

// The item bookkeeping lives in the full variant, held open for the whole test run.
void *ItemLibrary()
{
    // Opened once per process on first use and never closed. dlopen counts references per file, so
    // this open keeps the full variant and its item bookkeeping loaded while FakeNeroAPI objects
    // open and close it. A failed load is reported once and leaves the handle null for the rest of
    // the run.
    static void *handle = [] {
        const QByteArray path =
            QFile::encodeName(FakeNeroAPI::Folder(FakeNeroAPI::Variant::Full)) + "/" + NEROAPI_LIBRARY_FILE_NAME;
        void *opened = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!opened)
            ADD_FAILURE() << dlerror();
        return opened;
    }();
    return handle;
}

template <typename Function> Function ItemSymbol(const char *name)
{
    // A missing symbol records a failure and yields a null pointer cast to the function type.
    void *symbol = ItemLibrary() ? dlsym(ItemLibrary(), name) : nullptr;
    if (!symbol)
        ADD_FAILURE() << "the fake library lacks " << name;
    return reinterpret_cast<Function>(symbol);
}

} // namespace

QString FakeNeroAPI::Folder(Variant variant)
{
    switch (variant) {
    case Variant::MissingAtStart:
        return QStringLiteral(QUENDA_FAKE_MISSING_AT_START_DIR);
    case Variant::MissingAtShutdown:
        return QStringLiteral(QUENDA_FAKE_MISSING_AT_SHUTDOWN_DIR);
    case Variant::Full:
        break;
    }
    return QStringLiteral(QUENDA_FAKE_FULL_DIR);
}

FakeNeroAPI::FakeNeroAPI(Variant variant)
{
    // Each object opens its own variant. If loading fails, the test records a failure and goes on,
    // and every later Symbol lookup reports the missing function.
    const QByteArray path = QFile::encodeName(Folder(variant)) + "/" + NEROAPI_LIBRARY_FILE_NAME;
    m_handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_handle, nullptr) << dlerror();
    // Every new object restarts the library from DefaultScript, so a script from an earlier test
    // does not carry over.
    Script(DefaultScript());
}

FakeNeroAPI::~FakeNeroAPI()
{
    if (m_handle)
        dlclose(m_handle);
}

void *FakeNeroAPI::Symbol(const char *name) const
{
    void *symbol = m_handle ? dlsym(m_handle, name) : nullptr;
    if (!symbol)
        ADD_FAILURE() << "the fake library lacks " << name;
    return symbol;
}

void FakeNeroAPI::Script(const FakeNeroScript &script)
{
    if (auto reset = reinterpret_cast<void (*)(const FakeNeroScript *)>(Symbol("FakeNero_Reset")))
        reset(&script);
}

FakeNeroScript &FakeNeroAPI::CurrentScript()
{
    // The reference points into the library's own script, so a test can change drives in place
    // after construction.
    return *reinterpret_cast<FakeNeroScript *(*)()>(Symbol("FakeNero_Script"))();
}

FakeNeroCounters &FakeNeroAPI::Counters()
{
    return *reinterpret_cast<FakeNeroCounters *(*)()>(Symbol("FakeNero_Counters"))();
}

void FakeNeroAPI::FireDriveChange()
{
    reinterpret_cast<void (*)()>(Symbol("FakeNero_FireDriveChange"))();
}

QString FakeNeroAPI::HandlePath(NERO_DEVICEHANDLE handle)
{
    return QString::fromUtf8(
        reinterpret_cast<const char *(*)(NERO_DEVICEHANDLE)>(Symbol("FakeNero_HandlePath"))(handle));
}

NERO_ISO_ITEM *FakeNeroAPI::NewItem(const char *name)
{
    return ItemSymbol<NERO_ISO_ITEM *(*)(const char *)>("FakeNero_NewItem")(name);
}

bool FakeNeroAPI::IsLive(const NERO_ISO_ITEM *item)
{
    return ItemSymbol<BOOL (*)(const NERO_ISO_ITEM *)>("FakeNero_IsLive")(item) != FALSE;
}

FakeNeroItemCounters &FakeNeroAPI::Items()
{
    return *ItemSymbol<FakeNeroItemCounters *(*)()>("FakeNero_Items")();
}

void FakeNeroAPI::ResetItems()
{
    ItemSymbol<void (*)()>("FakeNero_ResetItems")();
}

void FakeNeroAPI::BindItemFunctions(NeroApiTable &table)
{
    // Both functions come from the full variant held by ItemLibrary, the same library whose
    // counters Items reads, so frees and copies made through the table are booked there.
    table.NeroFreeIsoItem = ItemSymbol<void (*)(NERO_ISO_ITEM *)>("NeroFreeIsoItem");
    table.NeroCopyIsoItem = ItemSymbol<NERO_ISO_ITEM *(*)(const NERO_ISO_ITEM *)>("NeroCopyIsoItem");
}

FakeNeroScript DefaultScript()
{
    // Value-initialised, so the unused drive slots 4 to 7 and every field not set below start
    // zeroed or at their member defaults.
    FakeNeroScript script{};
    script.acceptVersion = TRUE;
    script.initResult = NEROAPI_INIT_OK;
    script.driveCount = 4;
    // Aggregate initialisation fills the fields in declaration order up to speeds; status,
    // openFails and the disc fields keep their defaults.
    script.drives[0] = {"Image Recorder", nullptr, NEA_SCSI_DEVTYPE_WORM, NSDI_IMAGE_RECORDER, 0, 150, 0, {}};
    script.drives[1] = {
        "ACME DVD-RW 2000", "/dev/sr0", NEA_SCSI_DEVTYPE_WORM, NSDI_DAO, MEDIA_CD | MEDIA_DVD_M | MEDIA_DVD_P, 150, 3,
        {1200, 4800, 7200}};
    script.drives[2] = {"ACME CD-ROM", "/dev/sr1", NEA_SCSI_DEVTYPE_CDROM, 0, MEDIA_CD, 150, 0, {}};
    script.drives[3] = {"ACME CD-RW", "/dev/sr2", NEA_SCSI_DEVTYPE_WORM, 0, MEDIA_CD, 150, 1, {900}};
    // A blank CD-RW with 700 MB free in the CD writer.
    FakeNeroDrive &cd = script.drives[3];
    cd.hasDiscInfo = TRUE;
    cd.discType = MEDIA_CD;
    cd.discWriteable = TRUE;
    // At 2048 bytes per block, 358400 blocks are 734003200 bytes, that is 700 × 1024 × 1024.
    cd.discFreeBlocks = 358400;
    return script;
}

} // namespace quenda::test
