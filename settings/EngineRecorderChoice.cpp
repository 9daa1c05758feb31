// SPDX-License-Identifier: GPL-2.0-or-later
#include "EngineRecorderChoice.h"

#include "BurnFunctionality.h"

namespace quenda::settings {

// Each member forwards its arguments unchanged to the engine. Counts, indices, null devices and
// failure values are whatever the engine returns.
int TEngineRecorderChoice::MediumRecorderCount(int medium) const
{
    return m_engine->MediumRecorderCount(medium);
}

engine::TDevice *TEngineRecorderChoice::MediumRecorder(int medium, int index) const
{
    return m_engine->MediumRecorder(medium, index);
}

// The device is only passed through for lookup. A device the engine does not list gets the
// engine's own not-found result.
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

// keepWatchingOff is passed on as given; this class adds no selection logic of its own.
void TEngineRecorderChoice::SelectRecorder(engine::TDevice *device, bool keepWatchingOff)
{
    m_engine->SelectRecorder(device, keepWatchingOff);
}

void TEngineRecorderChoice::SetSpeed(int speed)
{
    m_engine->SetSpeed(speed);
}

// Rereading the drive list happens in the engine, so counts and recorders read afterwards may
// differ from those read before.
void TEngineRecorderChoice::ReadDriveList(int medium)
{
    m_engine->ReadDriveList(medium);
}

void TEngineRecorderChoice::SetImageVerify(bool verify)
{
    m_engine->SetImageVerify(verify);
}

void TEngineRecorderChoice::SetImagePath(const QString &path)
{
    m_engine->SetImagePath(path);
}

void TEngineRecorderChoice::SetImageMedium(int medium)
{
    m_engine->SetImageMedium(medium);
}

// The copy count is not checked here; any range rule lies with the caller or the engine.
void TEngineRecorderChoice::SetImageCopies(int copies)
{
    m_engine->SetImageCopies(copies);
}

} // namespace quenda::settings
