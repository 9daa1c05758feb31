// SPDX-License-Identifier: GPL-2.0-or-later
#include "FakeLibrary.h"

#include <QFile>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace quenda::test {

void FakeLibrary::UseRegistry(const QString &registryFile, const QString &folder)
{
    QFile file(registryFile);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The same form the build writes for the real library.
    QByteArray text = "[SOFTWARE\\Ahead\\Shared]\n";
    if (!folder.isEmpty())
        text += "NeroAPI=" + QFile::encodeName(folder) + "\n";
    file.write(text);
    file.close();
    qputenv("QUENDA_REGISTRY", QFile::encodeName(registryFile));
}

FakeLibrary::FakeLibrary(const char *folder)
{
    UseRegistry(m_dir.filePath(QStringLiteral("registry.ini")), QString::fromUtf8(folder));
    const QByteArray path = QByteArray(folder) + "/" + NEROAPI_LIBRARY_FILE_NAME;
    m_handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_handle, nullptr) << dlerror();
    Script(DefaultScript());
}

FakeLibrary::~FakeLibrary()
{
    engine::DisconnectLibrary();
    if (m_handle)
        dlclose(m_handle);
    qunsetenv("QUENDA_REGISTRY");
}

void FakeLibrary::Script(const FakeNeroScript &script)
{
    auto reset = reinterpret_cast<FakeNeroResetFn>(dlsym(m_handle, "FakeNero_Reset"));
    ASSERT_NE(reset, nullptr);
    reset(&script);
}

FakeNeroCounters &FakeLibrary::Counters()
{
    auto counters = reinterpret_cast<FakeNeroCountersFn>(dlsym(m_handle, "FakeNero_Counters"));
    return *counters();
}

void FakeLibrary::FireDriveChange()
{
    auto fire = reinterpret_cast<void (*)()>(dlsym(m_handle, "FakeNero_FireDriveChange"));
    fire();
}

FakeNeroScript DefaultScript()
{
    FakeNeroScript script{};
    script.acceptVersion = TRUE;
    script.initResult = NEROAPI_INIT_OK;
    script.driveCount = 4;
    script.drives[0] = {"Image Recorder", nullptr, NEA_SCSI_DEVTYPE_WORM, NSDI_IMAGE_RECORDER, 0, 150, 0, {}};
    script.drives[1] = {
        "ACME DVD-RW 2000", "/dev/sr0", NEA_SCSI_DEVTYPE_WORM, NSDI_DAO, MEDIA_CD | MEDIA_DVD_M | MEDIA_DVD_P, 150, 3,
        {1200, 4800, 7200}};
    script.drives[2] = {"ACME CD-ROM", "/dev/sr1", NEA_SCSI_DEVTYPE_CDROM, 0, MEDIA_CD, 150, 0, {}};
    script.drives[3] = {"ACME CD-RW", "/dev/sr2", NEA_SCSI_DEVTYPE_WORM, 0, MEDIA_CD, 150, 1, {900}};
    return script;
}

} // namespace quenda::test
