// SPDX-License-Identifier: GPL-2.0-or-later
#include "Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quenda::platform {

QString RegistryFilePath()
{
    const QString fromEnvironment = qEnvironmentVariable("QUENDA_REGISTRY");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (QCoreApplication::instance()) {
        // <prefix>/bin/quenda or <build>/app/quenda: the prefix is the parent of the program's folder.
        const QDir programDir(QCoreApplication::applicationDirPath());
        const QString besidePrefix = QDir::cleanPath(programDir.filePath(QStringLiteral("../etc/quenda/registry.ini")));
        if (QFileInfo::exists(besidePrefix))
            return besidePrefix;
    }
    return QStringLiteral("/etc/quenda/registry.ini");
}

QString ReadRegistryString(const QString &key, const QString &valueName)
{
    const QString path = RegistryFilePath();
    if (!QFileInfo::exists(path))
        return {};
    QSettings settings(path, QSettings::IniFormat);
    // QSettings reads "\" in group names as "/": both spellings lead to the same group.
    QString group = key;
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    settings.beginGroup(group);
    const QVariant value = settings.value(valueName);
    settings.endGroup();
    return value.isValid() ? value.toString() : QString();
}

} // namespace quenda::platform
