// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProfilesTestSupport.h"

#include "EventOutput.h"
#include "ProfileSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>

namespace quenda::profiles::test {

namespace {

// The widgets need an application object for the whole run.
class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The count and argument array are static because QApplication keeps referring to argc and
        // argv for as long as it lives, so they must outlive m_app.
        static int argc = 1;
        static char name[] = "test_profiles";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Quenda"));
    }
    // Destroys the application once, after the last test of the run.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

// Registering from a namespace-scope initializer makes gtest call SetUp before the first test;
// gtest takes ownership of the environment, so it is never deleted here.
[[maybe_unused]] ::testing::Environment *const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

void FakeSoundPlayer::play(const QString &path)
{
    // The log belongs to the fixture, so a test sees plays from every player the factory made, not
    // just the last one.
    m_log.played.push_back(path);
    m_playing = true;
}

void FakeSoundPlayer::stop()
{
    ++m_log.stops;
    // A stop is counted even on an idle player, but finished is emitted only if something was
    // playing.
    finishNow();
}

void FakeSoundPlayer::finishNow()
{
    // Guard so finished comes at most once per play; a second finishNow, or one after stop, does
    // nothing.
    if (!m_playing)
        return;
    m_playing = false;
    Q_EMIT finished();
}

void ProfilesTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // qgetenv gives a null array when the variable is unset, which TearDown tells apart from a set
    // but empty value.
    m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    // Points the XDG configuration location at the test's temporary directory for the length of
    // the test.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    m_responder = std::make_unique<platform::ScopedMessageResponder>([this](const platform::MessageRequest &request) {
        m_messages.push_back(request);
        // Queued answers are used first in, first out, one for each message box shown.
        if (!m_answers.empty()) {
            const platform::MessageAnswer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        // Without a queued answer: Yes when the request offers a Yes button, otherwise OK, always
        // with the check box unticked.
        return platform::MessageAnswer{(request.buttons & platform::mbYes) ? platform::mrYes : platform::mrOk, false};
    });
    m_soundFactory = std::make_unique<platform::ScopedSoundPlayerFactory>([this] {
        auto player = std::make_unique<FakeSoundPlayer>(m_sounds);
        // A plain pointer to the newest player; it is valid only while whoever took the returned
        // player keeps it.
        m_lastPlayer = player.get();
        return player;
    });
    SetEventMessagesFile(SourceDir() + QStringLiteral("/data/XML/EventMessages.xml"));
}

void ProfilesTest::TearDown()
{
    // Releases what the test left loaded while the fake message and sound hooks are still
    // installed; they are removed only afterwards.
    FreeCurrentProfile();
    FreeEventMessages();
    SetEventMessagesFile(QString());
    SetProfileChangedHandler({});
    m_soundFactory.reset();
    m_responder.reset();
    // Puts the variable back exactly as found, unsetting it if it did not exist before.
    if (m_oldConfigHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
}

QString ProfilesTest::SettingsFile() const
{
    return UserSettingsFile();
}

QString ProfilesTest::MakeWaveFile(const QString &name) const
{
    // 44-byte PCM header followed by a few silent samples.
    QByteArray data(44 + 16, '\0');
    // WAV fields are little-endian; each helper writes the value in place at the given byte
    // offset.
    auto put32 = [&data](int offset, quint32 value) { qToLittleEndian(value, data.data() + offset); };
    auto put16 = [&data](int offset, quint16 value) { qToLittleEndian(value, data.data() + offset); };
    data.replace(0, 4, "RIFF");
    // The RIFF size excludes the first 8 bytes: 60 - 8 = 52.
    put32(4, static_cast<quint32>(data.size() - 8));
    data.replace(8, 8, "WAVEfmt ");
    // Format chunk: 16 bytes long, PCM (1), mono, 8000 Hz, 16000 bytes per second (8000 × 1
    // channel × 2 bytes), block align 2, 16 bits.
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 8000);
    put32(28, 16000);
    put16(32, 2);
    put16(34, 16);
    data.replace(36, 4, "data");
    // 16 bytes of data, that is 8 silent 16-bit samples.
    put32(40, 16);
    const QString path = TempPath(name);
    WriteFile(path, data);
    return path;
}

void ProfilesTest::WriteFile(const QString &path, const QByteArray &contents)
{
    // Creates missing parent directories so callers may name nested paths.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure the ASSERT returns from this void function and prints the path; the file is not
    // written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(contents);
}

QByteArray ProfilesTest::ReadFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, indistinguishable from an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString ProfilesTest::SourceDir()
{
    const QString dir = qEnvironmentVariable("QUENDA_TEST_SOURCE_DIR");
    // The environment variable wins; the compile-time directory is the fallback when it is unset
    // or empty.
    return dir.isEmpty() ? QStringLiteral(QUENDA_SOURCE_DIR) : dir;
}

QString ProfilesTest::BinaryDir()
{
    const QString dir = qEnvironmentVariable("QUENDA_BINARY_DIR");
    return dir.isEmpty() ? QStringLiteral(QUENDA_BINARY_DIR_DEFAULT) : dir;
}

} // namespace quenda::profiles::test
