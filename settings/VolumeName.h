// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace quenda::settings {

// The file system whose volume name readers show for a disc.
enum class TVolumeNameSystem
{
    Iso9660, // 32 d-characters: A-Z, 0-9 and "_"
    Joliet,  // 16 UCS-2 characters
    Udf      // 126 bytes after OSTA compression: 126 Latin-1 or 63 other characters
};

// The name as readers of that file system will show it; equal to name when it is kept whole.
QString VolumeNameAsRead(const QString &name, TVolumeNameSystem system);

} // namespace quenda::settings
