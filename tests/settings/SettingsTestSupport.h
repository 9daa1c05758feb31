// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnFunctionality.h"
#include "ProjectClasses.h"
#include "SettingsHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace quenda::test {

// Builds a recorder device for the fakes. A real drive's caption gets its index as a /dev/sr path,
// so index 1 gives "DVD-Brenner (/dev/sr1)", while an image recorder's caption is its name alone.
inline std::unique_ptr<engine::TDevice> MakeDevice(const QString &name, int driveIndex, bool cd, bool dvd,
                                                   QStringList speeds = {}, bool image = false)
{
    auto device = std::make_unique<engine::TDevice>();
    device->Name = name;
    device->Caption = image ? name : name + QStringLiteral(" (/dev/sr%1)").arg(driveIndex);
    device->IsCdRecorder = cd;
    device->IsDvdRecorder = dvd;
    device->IsImageRecorder = image;
    device->Speeds = std::move(speeds);
    device->DriveIndex = driveIndex;
    return device;
}

// A recorder list of the engine as the dialogs see it, with every hand-over written down.
class FakeRecorders : public settings::IRecorderChoice
{
public:
    FakeRecorders()
    {
        // CD only with speeds and Disk-at-Once; CD/DVD without speeds or Disk-at-Once; the image recorder.
        cdWriter = Add(MakeDevice(QStringLiteral("CD-Brenner"), 0, true, false,
                                  {QStringLiteral("48x"), QStringLiteral("24x"), QStringLiteral("16x")}));
        dvdWriter = Add(MakeDevice(QStringLiteral("DVD-Brenner"), 1, true, true));
        imageRecorder = Add(MakeDevice(QStringLiteral("Image Recorder"), 2, true, true, {}, true));
        // Only drive index 0, the CD writer, reports Disk-at-Once; a test can change daoDrives to
        // alter what CanWriteDao answers.
        daoDrives = {0};
    }

    // Moves the device into devices and returns its raw pointer, which stays valid for the fake's
    // lifetime because the vector owns the devices through unique_ptrs.
    engine::TDevice *Add(std::unique_ptr<engine::TDevice> device)
    {
        engine::TDevice *raw = device.get();
        devices.push_back(std::move(device));
        return raw;
    }

    // Filters in insertion order: the DVD medium keeps DVD recorders, and any other medium value
    // keeps CD recorders. With the constructor's devices, CD yields all three and DVD yields the
    // DVD writer and the image recorder.
    std::vector<engine::TDevice *> List(int medium) const
    {
        std::vector<engine::TDevice *> list;
        for (const auto &device : devices)
            if (medium == engine::mtDVD ? device->IsDvdRecorder : device->IsCdRecorder)
                list.push_back(device.get());
        return list;
    }

    int MediumRecorderCount(int medium) const override { return static_cast<int>(List(medium).size()); }
    engine::TDevice *MediumRecorder(int medium, int index) const override
    {
        const auto list = List(medium);
        // An index outside the filtered list yields nullptr.
        return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
    }
    // Gives the position in the same filtered list MediumRecorder indexes, or -1 when the device
    // does not record that medium, e.g. the CD writer asked for DVD.
    int IndexOfMediumRecorder(int medium, const engine::TDevice *device) const override
    {
        const auto list = List(medium);
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == device)
                return static_cast<int>(i);
        return -1;
    }
    engine::TDevice *SelectedRecorder() const override { return selected; }
    bool CanWriteDao(int driveIndex) const override
    {
        return std::find(daoDrives.begin(), daoDrives.end(), driveIndex) != daoDrives.end();
    }
    // Every call is logged, repeats included, so tests can check both the final selection and the
    // order of hand-overs with their keepWatchingOff flag.
    void SelectRecorder(engine::TDevice *device, bool keepWatchingOff) override
    {
        selected = device;
        selectCalls.push_back({device, keepWatchingOff});
    }
    // The setters keep only the latest value; each optional stays empty until its setter is
    // called, so a test can tell "never set" from a set value.
    void SetSpeed(int value) override { speed = value; }
    // Each request is appended, so tests see how many re-reads happened and for which medium.
    void ReadDriveList(int medium) override { readDriveLists.push_back(medium); }
    void SetImageVerify(bool value) override { imageVerify = value; }
    void SetImagePath(const QString &value) override { imagePath = value; }
    void SetImageMedium(int value) override { imageMedium = value; }
    void SetImageCopies(int value) override { imageCopies = value; }

    std::vector<std::unique_ptr<engine::TDevice>> devices;
    engine::TDevice *cdWriter;
    engine::TDevice *dvdWriter;
    engine::TDevice *imageRecorder;
    std::vector<int> daoDrives;
    engine::TDevice *selected = nullptr;
    std::vector<std::pair<engine::TDevice *, bool>> selectCalls;
    std::optional<int> speed;
    std::vector<int> readDriveLists;
    std::optional<bool> imageVerify;
    std::optional<QString> imagePath;
    std::optional<int> imageMedium;
    std::optional<int> imageCopies;
};

// Logs each host notification as "kind:argument" in call order, e.g. RecorderChanged(2) appends
// "recorder:2".
class FakeHost : public settings::ISettingsHost
{
public:
    void ShowNextFrame(const QString &name) override { calls << QStringLiteral("next:") + name; }
    void ShowPreviousFrame(const QString &name) override { calls << QStringLiteral("previous:") + name; }
    void ContinueAfterExpress(int choice) override { calls << QStringLiteral("continue:%1").arg(choice); }
    void RecorderChanged(int origin) override { calls << QStringLiteral("recorder:%1").arg(origin); }
    QStringList calls;
};

// Types into a spin field as a user would, without leaving it.
inline void TypeInto(QWidget *spin, const QString &text)
{
    // Expects the spin widget to have a QLineEdit child. Setting the text does not move the focus,
    // so a field that applies its value on leaving keeps it pending.
    auto *edit = spin->findChild<QLineEdit *>();
    edit->selectAll();
    edit->setText(text);
}

// Runs action on the next modal dialog of type Dialog once it is shown (while the caller's exec runs).
// Should the dialog never come, the test fails and whatever is modal is closed, so nothing hangs.
template <typename Dialog> void WhenModal(std::function<void(Dialog *)> action)
{
    // Parented to qApp so the timer outlives this call and keeps polling every 10 ms while the
    // caller's exec runs.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    // Shared so the copy captured by the lambda keeps measuring from the same start.
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, action] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<Dialog *>(modal);
        const bool found = dialog && dialog->isVisible();
        // Keeps polling until a visible dialog of the wanted type is the active modal widget or
        // ten seconds have passed.
        if (!found && deadline->elapsed() < 10000)
            return;
        // Stopped before the action runs, so the action is carried out at most once even if it
        // opens further modal loops.
        timer->stop();
        timer->deleteLater();
        if (found) {
            action(dialog);
        } else {
            ADD_FAILURE() << "the expected dialog did not open";
            // Only a QDialog can be rejected here; with no modal widget, or one that is not a
            // dialog, nothing is closed.
            if (auto *other = qobject_cast<QDialog *>(modal))
                other->reject();
        }
    });
    timer->start();
}

// Clicks where the user would: on the indicator of a check box or radio button (the widget may be
// much wider than its text), in the middle of a push button.
inline void Click(QAbstractButton *button)
{
    // A check box or radio button is clicked 6 pixels in from the left at half height, near its
    // indicator, because the widget's centre may fall beyond its text; push buttons are clicked at
    // the centre.
    const bool indicator = button->inherits("QCheckBox") || button->inherits("QRadioButton");
    QTest::mouseClick(button, Qt::LeftButton, {},
                      indicator ? QPoint(6, button->height() / 2) : button->rect().center());
}

} // namespace quenda::test
