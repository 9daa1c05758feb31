// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace quenda::app {

// The frames are told apart by their object names.
inline const QString kStartFrame = QStringLiteral("Start_fr");
inline const QString kEditorFrame = QStringLiteral("BurnStructure_fr");
inline const QString kExpSettingsFrame = QStringLiteral("ExpSettings_fr");
inline const QString kBurnFrame = QStringLiteral("Burn_fr");
inline const QString kImageFrame = QStringLiteral("Image_fr");
inline const QString kRequesterFrame = QStringLiteral("Requester_fr");
inline const QString kContinueFrame = QStringLiteral("ExpContinue_fr");

} // namespace quenda::app
