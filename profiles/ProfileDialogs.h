// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

class QWidget;

namespace quenda::profiles {

class TEventSettingsForm;
class TProfileManagerForm;

// Owns the profile manager and the event settings dialog of one main window: each is made on
// first use and kept until this object goes. While it lives, event announcements open their
// settings through it. Must go before the window it was given.
class TProfileDialogs
{
public:
    explicit TProfileDialogs(QWidget *owner);
    ~TProfileDialogs();
    TProfileDialogs(const TProfileDialogs &) = delete;
    TProfileDialogs &operator=(const TProfileDialogs &) = delete;

    // The one in use by event announcements, or null.
    static TProfileDialogs *Current();

    QWidget *Owner() const { return m_owner; }
    TProfileManagerForm *ProfileManager();
    TEventSettingsForm *EventSettings();

    void ShowProfileManager();
    // Opens the event settings modally with that event selected.
    int ShowEventSettings(int eventId = 0);

private:
    QWidget *m_owner;
    std::unique_ptr<TProfileManagerForm> m_profileManager;
    std::unique_ptr<TEventSettingsForm> m_eventSettings;
};

} // namespace quenda::profiles
