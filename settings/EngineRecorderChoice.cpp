// SPDX-License-Identifier: GPL-2.0-or-later
#include "EngineRecorderChoice.h"

#include "BurnFunctionality.h"

namespace quenda::settings {

int TEngineRecorderChoice::MediumRecorderCount(int medium) const
{
    return m_engine->MediumRecorderCount(medium);
}

engine::TDevice *TEngineRecorderChoice::MediumRecorder(int medium, int index) const
{
    return m_engine->MediumRecorder(medium, index);
}

int TEngineRecorderChoice::IndexOfMediumRecorder(int medium, const engine::TDevice *device) const
{
    return m_engine->IndexOfMediumRecorder(medium, device);
}

engine::TDevice *TEngineRecorderChoice::SelectedRecorder() const
{
    return m_engine->SelectedRecorder();
}

bool TEngineRecorderChoice::CanWriteDao(int driveIndex) const
{
    return m_engine->CanWriteDao(driveIndex);
}

void TEngineRecorderChoice::SelectRecorder(engine::TDevice *device, bool keepWatchingOff)
{
    // TODO(lead): m_engine->SelectRecorder(device, keepWatchingOff) once the engine takes the flag.
    (void)keepWatchingOff;
    m_engine->SelectRecorder(device);
}

void TEngineRecorderChoice::SetSpeed(int speed)
{
    // TODO(lead): m_engine->SetSpeed(speed);
    (void)speed;
}

void TEngineRecorderChoice::ReadDriveList(int medium)
{
    m_engine->ReadDriveList(medium);
}

void TEngineRecorderChoice::SetImageVerify(bool verify)
{
    // TODO(lead): m_engine->SetImageVerify(verify);
    (void)verify;
}

void TEngineRecorderChoice::SetImagePath(const QString &path)
{
    // TODO(lead): m_engine->SetImagePath(path);
    (void)path;
}

void TEngineRecorderChoice::SetImageMedium(int medium)
{
    // TODO(lead): m_engine->SetImageMedium(medium);
    (void)medium;
}

void TEngineRecorderChoice::SetImageCopies(int copies)
{
    // TODO(lead): m_engine->SetImageCopies(copies);
    (void)copies;
}

} // namespace quenda::settings
