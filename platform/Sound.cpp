// SPDX-License-Identifier: GPL-2.0-or-later
#include "Sound.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace quenda::platform {

namespace {

// Wraps one QSoundEffect. It is m_active, not the effect's own state, that answers isPlaying() and
// makes finished() fire once per play.
class QtSoundPlayer final : public ISoundPlayer
{
public:
    QtSoundPlayer()
    {
        // Playback that ends by itself reaches finish() here; after a stop() has already finished,
        // this call does nothing.
        connect(&m_effect, &QSoundEffect::playingChanged, this, [this] {
            if (!m_effect.isPlaying())
                finish();
        });
        connect(&m_effect, &QSoundEffect::statusChanged, this, [this] {
            if (m_effect.status() == QSoundEffect::Error)
                finish();
        });
    }

    void play(const QString &path) override
    {
        // Stopping first emits finished() for the sound being cut off, before the new one counts
        // as active.
        stop();
        m_active = true;
        m_effect.setSource(QUrl::fromLocalFile(path));
        m_effect.play();
        // When the source fails at once or leaves no source set, the play ends here without
        // waiting for a signal.
        if (m_effect.status() == QSoundEffect::Error || m_effect.status() == QSoundEffect::Null)
            finish();
    }

    void stop() override
    {
        m_effect.stop();
        finish();
    }

    bool isPlaying() const override { return m_active; }

private:
    void finish()
    {
        // This guard limits finished() to one emission, however many of stop(), playingChanged and
        // statusChanged arrive.
        if (!m_active)
            return;
        m_active = false;
        Q_EMIT finished();
    }

    QSoundEffect m_effect;
    bool m_active = false;
};

SoundPlayerFactory &Factory()
{
    static SoundPlayerFactory factory;
    return factory;
}

// The notification player belongs to the application object, so it goes before Qt does.
QPointer<ISoundPlayer> &SharedPlayer()
{
    static QPointer<ISoundPlayer> player;
    return player;
}

void DropSharedPlayer()
{
    // Deleting through the QPointer also takes the player out of the application object's
    // children, so Qt will not delete it a second time.
    delete SharedPlayer().data();
    SharedPlayer() = nullptr;
}

} // namespace

std::unique_ptr<ISoundPlayer> CreateSoundPlayer()
{
    if (Factory())
        return Factory()();
    return std::make_unique<QtSoundPlayer>();
}

void SetSoundPlayerFactory(SoundPlayerFactory factory)
{
    // The shared player came from the old factory, so it is dropped; the next PlaySoundAsync
    // builds one from the new factory.
    DropSharedPlayer();
    Factory() = std::move(factory);
}

void PlaySoundAsync(const QString &path)
{
    if (!SharedPlayer()) {
        std::unique_ptr<ISoundPlayer> player = CreateSoundPlayer();
        // From here on the application object owns the player; the QPointer turns null if Qt
        // deletes it first.
        player->setParent(QCoreApplication::instance());
        SharedPlayer() = player.release();
    }
    SharedPlayer()->play(path);
}

void StopSoundAsync()
{
    if (SharedPlayer())
        SharedPlayer()->stop();
}

// The previous factory is taken before SetSoundPlayerFactory drops the shared player and installs
// the new one.
ScopedSoundPlayerFactory::ScopedSoundPlayerFactory(SoundPlayerFactory factory) : m_previous(std::move(Factory()))
{
    SetSoundPlayerFactory(std::move(factory));
}

ScopedSoundPlayerFactory::~ScopedSoundPlayerFactory()
{
    SetSoundPlayerFactory(std::move(m_previous));
}

} // namespace quenda::platform
