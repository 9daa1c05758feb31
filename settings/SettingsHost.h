// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace quenda::engine {
class TDevice;
}

namespace quenda::settings {

// What the frames of this folder ask of the main window.
class ISettingsHost
{
public:
    virtual ~ISettingsHost() = default;
    // Navigation by the asking frame's own name.
    virtual void ShowNextFrame(const QString &currentName) = 0;
    virtual void ShowPreviousFrame(const QString &currentName) = 0;
    // The next step after an express burn: 0 edit on, 1 start frame, 2 save, 3 quit, 4 new express disc.
    virtual void ContinueAfterExpress(int choice) = 0;
    // A frame selected a recorder itself; origin 1 is the express settings frame, whose own list
    // the main window then leaves alone.
    virtual void RecorderChanged(int origin) = 0;
};

// The origin code of the express settings frame for RecorderChanged.
inline constexpr int kRecorderChangeFromExpressSettings = 1;

// The disc engine as far as the recorder choices of these dialogs need it. Devices stay owned by
// the engine; medium is 0 for CD, 1 for DVD.
class IRecorderChoice
{
public:
    virtual ~IRecorderChoice() = default;
    virtual int MediumRecorderCount(int medium) const = 0;
    virtual engine::TDevice *MediumRecorder(int medium, int index) const = 0;
    // -1 when the device is not in the medium's list.
    virtual int IndexOfMediumRecorder(int medium, const engine::TDevice *device) const = 0;
    virtual engine::TDevice *SelectedRecorder() const = 0;
    virtual bool CanWriteDao(int driveIndex) const = 0;
    // Makes the recorder current; keepWatchingOff keeps the tray watching stopped.
    virtual void SelectRecorder(engine::TDevice *device, bool keepWatchingOff) = 0;
    // A position in the selected recorder's speed list, or -1 for the maximum.
    virtual void SetSpeed(int speed) = 0;
    // Asks the library again for the recorders of a medium and rebuilds their speeds.
    virtual void ReadDriveList(int medium) = 0;
    // What an image burn needs.
    virtual void SetImageVerify(bool verify) = 0;
    virtual void SetImagePath(const QString &path) = 0;
    virtual void SetImageMedium(int medium) = 0;
    virtual void SetImageCopies(int copies) = 0;
};

// The caption that stands for a missing recorder and the single speed item of a recorder that
// reports no speeds.
inline QString NoRecorderText()
{
    return QStringLiteral("Kein Rekorder");
}
inline QString MaximumSpeedText()
{
    return QStringLiteral("Maximum");
}

} // namespace quenda::settings
