// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "MessageDialog.h"
#include "Sound.h"

#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quenda::profiles::test {

// What the fake players heard, shared by all of them.
struct SoundLog
{
    std::vector<QString> played;
    int stops = 0;
};

class FakeSoundPlayer : public platform::ISoundPlayer
{
public:
    explicit FakeSoundPlayer(SoundLog &log) : m_log(log) {}
    void play(const QString &path) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }
    // Playback reaches its end.
    void finishNow();

private:
    SoundLog &m_log;
    bool m_playing = false;
};

// Every test gets throw-away settings, answered message boxes, fake sound and the shipped event
// definitions; whatever a test leaves in use is released afterwards.
class ProfilesTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers for the next message boxes, in order; without one OK, or Yes for questions.
    void Answer(int result, bool checked = false) { m_answers.push_back({result, checked}); }
    const std::vector<platform::MessageRequest> &Messages() const { return m_messages; }
    QString SettingsFile() const;
    QString TempPath(const QString &name) const { return m_dir.filePath(name); }
    // A small valid wave file.
    QString MakeWaveFile(const QString &name) const;
    static void WriteFile(const QString &path, const QByteArray &contents);
    static QByteArray ReadFile(const QString &path);
    static QString SourceDir();
    static QString BinaryDir();

    SoundLog m_sounds;
    FakeSoundPlayer *m_lastPlayer = nullptr;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfigHome;
    std::vector<platform::MessageRequest> m_messages;
    std::deque<platform::MessageAnswer> m_answers;
    std::unique_ptr<platform::ScopedMessageResponder> m_responder;
    std::unique_ptr<platform::ScopedSoundPlayerFactory> m_soundFactory;
};

} // namespace quenda::profiles::test
