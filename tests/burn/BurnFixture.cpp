// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnFixture.h"

#include "FileInfo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace quenda::test {

// Answers -1 when no project is open, otherwise the current project's medium type.
int RecordingHost::CurrentProjectMedium() const
{
    const model::TProject *project = model::CurrentProject();
    return project ? project->MediumType() : -1;
}

int RecordingHost::AnnounceEvent(int id, const QString &extra)
{
    // Each event is kept as "id:extra", so id 7 with extra "1 von 3" becomes "7:1 von 3"; the
    // return value is always -1.
    events << QStringLiteral("%1:%2").arg(id).arg(extra);
    return -1;
}

bool RecordingHost::RenameForImport(model::TFileInfo &entry)
{
    // With no rename callback set, every import rename is refused.
    return rename ? rename(entry) : false;
}

void RecordingHost::SetProgressPercent(int percent)
{
    // maxPercent starts at -1, so -1 means no progress was reported; it keeps the highest value,
    // while onProgress still sees every value, including lower ones.
    maxPercent = std::max(maxPercent, percent);
    if (onProgress)
        onProgress(percent);
}

void BurnTest::SetUp()
{
    // Each test gets its own temporary folder; it holds the registry file, the virtual disc files
    // and the source files.
    ASSERT_TRUE(dir.isValid());
    QFile registry(dir.filePath(QStringLiteral("registry.ini")));
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    // The macro is joined to the literals at compile time, so QUENDA_REAL_LIBRARY_DIR must be a
    // string literal.
    registry.write("[SOFTWARE\\Ahead\\Shared]\nNeroAPI=" QUENDA_REAL_LIBRARY_DIR "\n");
    registry.close();
    qputenv("QUENDA_REGISTRY", QFile::encodeName(registry.fileName()));
    // Cleared so a test starts with only the virtual recorders it adds itself.
    qunsetenv("QUENDA_VIRTUAL_RECORDERS");
    // Static, so it is built once, in the first SetUp, and lives for the rest of the test binary.
    static model::TFileDetails details; // icon indexes and type names for the entries
}

void BurnTest::TearDown()
{
    // The project's imported entries are freed by the library, so the project goes first.
    projects.Close();
    // The engine goes after the project, and the variables are cleared only once both are gone.
    burn.reset();
    qunsetenv("QUENDA_VIRTUAL_RECORDERS");
    qunsetenv("QUENDA_REGISTRY");
}

QString BurnTest::AddVirtualRecorder(const QString &name, const QString &kind)
{
    // Writing the file creates it empty, and this path is returned as the recorder's disc.
    const QString path = dir.filePath(name + QStringLiteral(".disc"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    virtualEntries << QStringLiteral("%1=%2,%3").arg(name, path, kind);
    // The whole list is exported again on each call, so two calls for "A" and "B" give
    // "A=<dir>/A.disc,dvd;B=<dir>/B.disc,dvd".
    qputenv("QUENDA_VIRTUAL_RECORDERS", virtualEntries.join(QLatin1Char(';')).toUtf8());
    return path;
}

void BurnTest::StartEngine()
{
    burn = std::make_unique<engine::TBurnFunctionality>(&host);
    // A failing ASSERT here only returns from this helper: the test is marked failed but goes on
    // running.
    ASSERT_TRUE(burn->Initialize());
    burn->SetBurnHost(&host);
    burn->SetBurnView(&host);
    // This fills the list that Recorder() searches.
    burn->ListRecorders();
}

engine::TDevice *BurnTest::Recorder(const QString &name) const
{
    // Returns the first recorder with that exact name, or nullptr; StartEngine must have run
    // first, since burn is dereferenced.
    for (int i = 0; i < burn->RecorderCount(); ++i) {
        if (burn->Recorder(i)->Name == name)
            return burn->Recorder(i);
    }
    return nullptr;
}

void BurnTest::NewProject(int type, int medium)
{
    projects.New(type, medium);
}

QString BurnTest::WriteSource(const QString &relative, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("quelle/") + relative);
    // Missing folders are made first, so "o/innen.txt" creates <dir>/quelle/o.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

model::TFileInfo *BurnTest::AddFile(model::TFileInfo &folder, const QString &path)
{
    return folder.AddChild(model::TFileDetails::MakeFileEntry(path));
}

model::TFileInfo *BurnTest::AddFolder(model::TFileInfo &folder, const QString &name)
{
    model::TFileInfoPtr entry = model::TFileInfo::CreateFolderEntry(name, QDateTime::currentDateTime());
    return folder.AddChild(std::move(entry));
}

// The command goes through /bin/sh -c, so quotes and redirections work; stderr is merged unless
// the command redirects it.
QString RunCommand(const QString &command, int *status)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // The wait is at most 120000 ms, two minutes; the exit code is read even if the process has
    // not finished.
    process.waitForFinished(120000);
    if (status)
        *status = process.exitCode();
    return QString::fromUtf8(process.readAll());
}

QStringList DiscFiles(const QString &disc)
{
    // lsdl lines: "-rw-r--r--    1 0        0            5 Jan  1 12:00 '/a/b.txt'"
    const QString out =
        RunCommand(QStringLiteral("xorriso -indev '%1' -find / -type f -exec lsdl 2>/dev/null").arg(disc));
    QStringList files;
    // Captures the fifth field, the size, and the quoted path, giving "/a/b.txt 5"; headers and
    // blank lines don't match and are dropped.
    static const QRegularExpression line(QStringLiteral("^\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s.*'(.*)'$"));
    for (const QString &text : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text.trimmed());
        if (match.hasMatch())
            files << match.captured(2) + QLatin1Char(' ') + match.captured(1);
    }
    files.sort();
    return files;
}

QByteArray DiscFileContent(const QString &disc, const QString &path)
{
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("inhalt"));
    QProcess process;
    process.start(QStringLiteral("xorriso"),
                  {QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"), disc,
                   QStringLiteral("-extract"), path, target});
    process.waitForFinished(120000);
    QFile file(target);
    // A missing extracted file and an empty file both give an empty array; the temporary folder is
    // removed on return.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString VolumeId(const QString &disc)
{
    const QString out = RunCommand(QStringLiteral("xorriso -indev '%1' -pvd_info 2>&1").arg(disc));
    // "." stops at a newline, so only the rest of the Volume Id line is captured; no match gives
    // an empty string.
    static const QRegularExpression volume(QStringLiteral("Volume Id\\s*:\\s*(.*)"));
    const QRegularExpressionMatch match = volume.match(out);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace quenda::test
