// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's side of profiles and event announcements.
#include "Main.h"

#include <QAction>

namespace quenda::app {

void TMainForm::HookProfileMenus() {}

void TMainForm::LoadProfiles() {}

void TMainForm::SaveProfiles() {}

void TMainForm::RememberNormalGeometry() {}

int TMainForm::AnnounceEvent(int)
{
    return -1;
}

} // namespace quenda::app
