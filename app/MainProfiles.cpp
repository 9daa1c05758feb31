// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's side of profiles and event announcements.
#include "BurnStructure.h"
#include "EventOutput.h"
#include "Main.h"
#include "ProfileDialogs.h"
#include "ProfileSettings.h"
#include "Requester.h"

#include <QAction>

namespace quenda::app {

void TMainForm::HookProfileMenus()
{
    // The lambdas dereference m_profileDialogs, which LoadProfiles creates and SaveProfiles
    // resets, so the menus rely on that window of time.
    connect(ProfileManager_mi, &QAction::triggered, this, [this] { m_profileDialogs->ShowProfileManager(); });
    connect(EventSettings_mi, &QAction::triggered, this, [this] { m_profileDialogs->ShowEventSettings(0); });
}

void TMainForm::LoadProfiles()
{
    m_profileDialogs = std::make_unique<profiles::TProfileDialogs>(this);
    profiles::LoadEventMessages();
    profiles::LoadUserSettings(this);
    // One handler for the run: it reaches every frame that shows profile settings.
    profiles::SetProfileChangedHandler([this] { ApplyProfileToFrames(); });
}

void TMainForm::ApplyProfileToFrames()
{
    if (editor::TBurnStructure_fr *editor = Editor())
        editor->ApplyProfile();
    if (editor::TRequester_fr *requester = Requester())
        requester->ApplyProfile();
}

void TMainForm::SaveProfiles()
{
    // The handler is cleared first, so nothing that follows can reach ApplyProfileToFrames.
    profiles::SetProfileChangedHandler({});
    // The profile is saved before it is freed, because it must still exist to be written.
    profiles::SaveCurrentProfile(this);
    profiles::FreeCurrentProfile();
    // The dialogs are freed before the event messages.
    m_profileDialogs.reset();
    profiles::FreeEventMessages();
}

void TMainForm::RememberNormalGeometry()
{
    profiles::StoreWindowGeometry(this);
}

int TMainForm::AnnounceEvent(int id)
{
    // This is the one-argument form. QueryCloseProject calls it with id 3 and treats mrNo as a
    // refusal.
    return profiles::ShowEvent(id);
}

} // namespace quenda::app
