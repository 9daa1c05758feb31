// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace quenda::platform {

// The INI file that stands in for the machine-wide registry. $QUENDA_REGISTRY wins, then
// etc/quenda/registry.ini under the program's prefix, then /etc/quenda/registry.ini.
QString RegistryFilePath();

// Reads a string value ("" when the file, the key or the value is missing). The key uses
// backslashes as in "SOFTWARE\\Ahead\\Shared".
QString ReadRegistryString(const QString &key, const QString &valueName);

} // namespace quenda::platform
