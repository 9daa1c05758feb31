// SPDX-License-Identifier: GPL-2.0-or-later
// User settings: bytes as UserSettings.xml, loaded at start-up and by the profile manager.
#include "FuzzSupport.h"
#include "Message.h"
#include "ProfileSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <memory>

namespace {

QString SettingsFile()
{
    return quenda::profiles::UserSettingsFile();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The settings file lives below XDG_CONFIG_HOME, here a throw-away folder.
    qputenv("XDG_CONFIG_HOME", quenda::fuzz::WorkPath(QStringLiteral("config")).toLocal8Bit());
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenda"));
    // Messages about a broken file are answered, never shown.
    quenda::platform::SetMessageResponder([](const quenda::platform::MessageRequest &) {
        return quenda::platform::MessageAnswer{quenda::platform::mrOk, false};
    });
    QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace profiles = quenda::profiles;
    static const QString path = SettingsFile();
    const QString folder = QFileInfo(path).absolutePath();
    // Backups of earlier broken inputs would slow the search for a free backup name.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder + QLatin1Char('/') + name);

    quenda::fuzz::WriteInput(path, data, size);
    profiles::LoadUserSettings(nullptr);
    // A profile is always in use after loading, broken file or not.
    if (!profiles::CurrentProfile())
        std::abort();
    const QString name = profiles::CurrentProfile()->ProfileName;

    // The profile manager reads the same file by profile name.
    quenda::fuzz::WriteInput(path, data, size);
    profiles::LoadProfile(name);
    if (!profiles::CurrentProfile())
        std::abort();
    profiles::FreeCurrentProfile();
    return 0;
}
