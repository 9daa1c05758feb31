// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace quenda::platform {

// Plays one wave file at a time, without blocking the caller.
class ISoundPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ISoundPlayer() override = default;

    // Starts playing and returns at once; a sound still playing is cut off. A file that
    // cannot be played ends at once with finished().
    virtual void play(const QString &path) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

Q_SIGNALS:
    // Playback ended, was stopped or could not start.
    void finished();
};

using SoundPlayerFactory = std::function<std::unique_ptr<ISoundPlayer>()>;

// A player from the installed factory (tests), else one over Qt Multimedia.
std::unique_ptr<ISoundPlayer> CreateSoundPlayer();
void SetSoundPlayerFactory(SoundPlayerFactory factory);

// Plays a sound for a notification: it plays on while a message box is shown, and the next
// notification's sound replaces it. Errors are not reported.
void PlaySoundAsync(const QString &path);
void StopSoundAsync();

// Installs a factory for its lifetime and restores the previous one afterwards.
class ScopedSoundPlayerFactory
{
public:
    explicit ScopedSoundPlayerFactory(SoundPlayerFactory factory);
    ~ScopedSoundPlayerFactory();
    ScopedSoundPlayerFactory(const ScopedSoundPlayerFactory &) = delete;
    ScopedSoundPlayerFactory &operator=(const ScopedSoundPlayerFactory &) = delete;

private:
    SoundPlayerFactory m_previous;
};

} // namespace quenda::platform
