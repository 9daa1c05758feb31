// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProfileDialogs.h"

#include "EventSettings.h"
#include "ProfileManager.h"

namespace quenda::profiles {

namespace {

TProfileDialogs *&CurrentDialogs()
{
    // Holds the most recently constructed TProfileDialogs, which Current() returns to the event
    // code.
    static TProfileDialogs *current = nullptr;
    return current;
}

} // namespace

TProfileDialogs::TProfileDialogs(QWidget *owner) : m_owner(owner)
{
    CurrentDialogs() = this;
}

TProfileDialogs::~TProfileDialogs()
{
    // Cleared only while this object is still the one registered, so destroying an older instance
    // leaves a newer registration in place.
    if (CurrentDialogs() == this)
        CurrentDialogs() = nullptr;
}

TProfileDialogs *TProfileDialogs::Current()
{
    return CurrentDialogs();
}

TProfileManagerForm *TProfileDialogs::ProfileManager()
{
    // Made on first use with m_owner as parent and reused afterwards, so the form keeps its state
    // between calls.
    if (!m_profileManager)
        m_profileManager = std::make_unique<TProfileManagerForm>(m_owner);
    return m_profileManager.get();
}

TEventSettingsForm *TProfileDialogs::EventSettings()
{
    if (!m_eventSettings)
        m_eventSettings = std::make_unique<TEventSettingsForm>(m_owner);
    return m_eventSettings.get();
}

void TProfileDialogs::ShowProfileManager()
{
    ProfileManager()->Execute();
}

int TProfileDialogs::ShowEventSettings(int eventId)
{
    // Returns the exec result of the event settings dialog.
    return EventSettings()->OpenEventSettings(eventId);
}

} // namespace quenda::profiles
