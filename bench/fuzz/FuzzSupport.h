// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace quenda::fuzz {

// One folder per fuzzing process, removed at its end; the inputs are written into it as files
// because the readers take file names.
inline const QTemporaryDir &WorkDir()
{
    static const QTemporaryDir dir(QStringLiteral("/tmp/quenda-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    return dir;
}

inline QString WorkPath(const QString &name)
{
    return WorkDir().filePath(name);
}

// Replaces the file with the input's bytes; a failed write would fuzz nothing, so it stops.
inline void WriteInput(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    if (size > 0 &&
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        std::abort();
}

} // namespace quenda::fuzz
