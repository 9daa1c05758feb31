// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "EventOutput.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QWidget;

namespace quenda::profiles {

// A user's profile: how events are announced and how the editor and the file requester look.
struct TProfile
{
    QString ProfileName = QStringLiteral("Default");
    uint16_t BurnStructure_tvViewStyle = 2; // 0 large icons, 1 list, 2 details
    uint16_t Requester_tvViewStyle = 2;
    int32_t BurnStructure_tvWidth = 175;
    int32_t Requester_tvWidth = 175;
    bool BurnStructure_tvShown = true;
    bool Requester_tvShown = true;
    std::array<TEventSettings, kEventCount> Events{};

    TEventSettings &EventSettings(int id) { return Events.at(static_cast<size_t>(id)); }
    const TEventSettings &EventSettings(int id) const { return Events.at(static_cast<size_t>(id)); }

    bool operator==(const TProfile &) const = default;
};

// The main window's position and size, program-wide.
struct TWindowGeometry
{
    int32_t WindowHeight = 370;
    int32_t WindowWidth = 450;
    int32_t WindowLeft = 400;
    int32_t WindowTop = 100;
    int32_t WindowState = 0; // 0 normal, 1 minimised, 2 maximised

    bool operator==(const TWindowGeometry &) const = default;
};

// The profile in use, or null before LoadUserSettings and after FreeCurrentProfile.
TProfile *CurrentProfile();
const TWindowGeometry &WindowGeometry();

// UserSettings.xml in the user's configuration folder.
QString UserSettingsFile();

// At start-up: loads the default profile and applies the stored geometry to the main window.
// A broken settings file is kept as a backup and a fresh "Default" profile is used.
void LoadUserSettings(QWidget *mainWindow);
// Writes the profile in use into the file; with a main window also its geometry. Returns false
// (after telling the user) when the file could not be read or written; it is then left as it was.
bool SaveCurrentProfile(QWidget *mainWindow = nullptr);
// Replaces the profile in use by the profile of that name from the file. On failure the user
// is told and the profile in use stays.
bool LoadProfile(const QString &name);
// Releases the profile in use.
void FreeCurrentProfile();
// Remembers the main window's normal geometry; called just before it is maximised.
void StoreWindowGeometry(QWidget *mainWindow);

// Called after the profile manager put another profile in use, so views re-apply its settings.
void SetProfileChangedHandler(std::function<void()> handler);
void NotifyProfileChanged();

// Document helpers shared with the profile manager.
QDomElement FindProfileElement(const QDomElement &root, const QString &name);
QDomElement CreateProfileElement(QDomDocument &document, const TProfile &profile);
// Raises platform::XmlError for a missing or malformed element or attribute.
TProfile ReadProfileElement(const QDomElement &element);

} // namespace quenda::profiles
