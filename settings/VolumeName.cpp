// SPDX-License-Identifier: GPL-2.0-or-later
#include "VolumeName.h"

#include <QList>
#include <algorithm>

namespace quenda::settings {

namespace {

bool IsDCharacter(uint c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

QString VolumeNameAsRead(const QString &name, TVolumeNameSystem system)
{
    switch (system) {
    case TVolumeNameSystem::Iso9660: {
        QString result;
        for (const uint c : name.toUpper().toUcs4()) {
            if (result.size() >= 32)
                break;
            result += IsDCharacter(c) ? QChar(static_cast<char16_t>(c)) : QLatin1Char('_');
        }
        return result;
    }
    case TVolumeNameSystem::Joliet: {
        // Joliet stores UCS-2: a character beyond it takes two units of the sixteen.
        QString result = name.left(16);
        if (result.size() == 16 && result.at(15).isHighSurrogate())
            result.chop(1);
        return result;
    }
    case TVolumeNameSystem::Udf: {
        const QList<uint> points = name.toUcs4();
        const bool latin1 = std::all_of(points.begin(), points.end(), [](uint c) { return c <= 0xFF; });
        if (latin1)
            return name.left(126);
        // Sixteen-bit compression: 63 units; a surrogate pair must not be cut in half.
        QString result = name.left(63);
        if (result.size() == 63 && result.at(62).isHighSurrogate())
            result.chop(1);
        return result;
    }
    }
    return name;
}

} // namespace quenda::settings
