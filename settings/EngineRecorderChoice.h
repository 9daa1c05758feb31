// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "SettingsHost.h"

namespace quenda::engine {
// A forward declaration is enough because the class only stores and calls through a pointer.
class TBurnFunctionality;
}

namespace quenda::settings {

// The recorder choice backed by the program's disc engine.
class TEngineRecorderChoice : public IRecorderChoice
{
public:
    // explicit blocks implicit conversion from an engine pointer. The pointer is stored as given
    // and never deleted here, so the engine must outlive this object.
    explicit TEngineRecorderChoice(engine::TBurnFunctionality *engine) : m_engine(engine) {}

    int MediumRecorderCount(int medium) const override;
    engine::TDevice *MediumRecorder(int medium, int index) const override;
    int IndexOfMediumRecorder(int medium, const engine::TDevice *device) const override;
    engine::TDevice *SelectedRecorder() const override;
    bool CanWriteDao(int driveIndex) const override;
    void SelectRecorder(engine::TDevice *device, bool keepWatchingOff) override;
    void SetSpeed(int speed) override;
    void ReadDriveList(int medium) override;
    void SetImageVerify(bool verify) override;
    void SetImagePath(const QString &path) override;
    void SetImageMedium(int medium) override;
    void SetImageCopies(int copies) override;

private:
    // This is not owned and is never checked for null, so every call needs a live engine.
    engine::TBurnFunctionality *m_engine;
};

} // namespace quenda::settings
