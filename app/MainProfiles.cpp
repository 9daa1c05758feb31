// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's side of profiles and event announcements.
#include "EventOutput.h"
#include "Main.h"
#include "ProfileSettings.h"

#include <QAction>

namespace quenda::app {

void TMainForm::HookProfileMenus()
{
    connect(ProfileManager_mi, &QAction::triggered, this, [this] { profiles::ShowProfileManager(this); });
    connect(EventSettings_mi, &QAction::triggered, this, [this] { profiles::ShowEventSettings(this); });
}

void TMainForm::LoadProfiles()
{
    profiles::LoadEventMessages();
    profiles::SetEventDialogOwner(this);
    profiles::LoadUserSettings(this);
}

void TMainForm::SaveProfiles()
{
    profiles::SaveCurrentProfile(this);
    profiles::FreeCurrentProfile();
    profiles::FreeEventSettingsDialog();
    profiles::SetEventDialogOwner(nullptr);
    profiles::FreeEventMessages();
}

void TMainForm::RememberNormalGeometry()
{
    profiles::StoreWindowGeometry(this);
}

int TMainForm::AnnounceEvent(int id)
{
    return profiles::ShowEvent(id);
}

} // namespace quenda::app
