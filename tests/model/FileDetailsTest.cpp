// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace quenda::model::test {

namespace {

// An ASSERT failure here returns only from this helper, not from the calling test. The result of
// write is not checked.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// The KB text rounds any started kilobyte up, so 1 and 1024 give 1 KB and 1025 gives 2 KB.
// Thousands are grouped with dots. 5368709120 bytes are 5 GiB, which is 5242880 KB.
TEST(ModelFileDetails, SizeTexts)
{
    const struct
    {
        int64_t bytes;
        const char *kb;
    } kbCases[] = {{0, "0 KB"},
                   {1, "1 KB"},
                   {1024, "1 KB"},
                   {1025, "2 KB"},
                   {999 * 1024LL, "999 KB"},
                   {123456 * 1024LL, "123.456 KB"},
                   {1234567 * 1024LL, "1.234.567 KB"},
                   {5368709120LL, "5.242.880 KB"}};
    for (const auto &c : kbCases)
        EXPECT_EQ(TFileDetails::FormatSizeKB(c.bytes), QString::fromUtf8(c.kb)) << c.bytes;

    // The MB text rounds halves to the even neighbour. 1.5 MiB and 2.5 MiB both give 2, 3.5 MiB
    // gives 4, and 0.5 MiB gives 0. One byte more than a half MiB rounds up to 1.
    const int64_t MiB = 1024 * 1024;
    const struct
    {
        int64_t bytes;
        const char *mb;
    } mbCases[] = {{0, "0"},           {MiB + MiB / 2, "2"}, {2 * MiB + MiB / 2, "2"}, {3 * MiB + MiB / 2, "4"},
                   {MiB / 2 + 1, "1"}, {MiB / 2, "0"},       {5368709120LL, "5120"}};
    for (const auto &c : mbCases)
        EXPECT_EQ(TFileDetails::FormatSizeMB(c.bytes), QString::fromUtf8(c.mb)) << c.bytes;
}

// The text has the form dd.MM.yyyy HH:mm:ss, and the time is left out at midnight. The parser also
// takes ISO text. Plain words and an impossible date such as 31 February give an invalid value.
TEST(ModelFileDetails, DateTextsRoundTrip)
{
    const QDateTime withTime(QDate(2026, 12, 5), QTime(7, 8, 9));
    EXPECT_EQ(FormatDateText(withTime), QStringLiteral("05.12.2026 07:08:09"));
    EXPECT_EQ(ParseDateText(FormatDateText(withTime)), withTime);
    const QDateTime midnight(QDate(2026, 12, 5), QTime(0, 0));
    EXPECT_EQ(FormatDateText(midnight), QStringLiteral("05.12.2026"));
    EXPECT_EQ(ParseDateText(QStringLiteral("05.12.2026")), midnight);
    EXPECT_EQ(ParseDateText(QStringLiteral("2026-12-05T07:08:09")), withTime);
    EXPECT_FALSE(ParseDateText(QStringLiteral("gestern")).isValid());
    EXPECT_FALSE(ParseDateText(QStringLiteral("31.02.2026 10:00:00")).isValid());
}

// The CD, DVD, imported and removed icons map to resource files that exist and whose paths carry
// the expected names. The folder icon maps to a theme name instead.
TEST(ModelFileDetails, OwnIconsAreResources)
{
    const TFileDetails details;
    const int own[] = {details.CdIcon(), details.DvdIcon(), details.ImportedIcon(), details.RemovedIcon()};
    const char *names[] = {"ResCDIcon", "ResDVDIcon", "ResImportedFileIcon", "ResDeletedFileIcon"};
    for (int i = 0; i < 4; ++i) {
        const TIconSource source = TFileDetails::IconSource(own[i]);
        EXPECT_TRUE(source.ResourcePath.contains(QString::fromLatin1(names[i]))) << names[i];
        EXPECT_TRUE(QFile::exists(source.ResourcePath)) << qPrintable(source.ResourcePath);
    }
    EXPECT_EQ(TFileDetails::IconSource(details.FolderIcon()).ThemeName, QStringLiteral("folder"));
}

TEST(ModelFileDetails, EntriesFromTheDiskHaveGermanTypesAndSharedIcons)
{
    const TFileDetails details;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("brief.txt"));
    const QString other = dir.filePath(QStringLiteral("notiz.txt"));
    WriteFile(text, QByteArray(3000, 'x'));
    WriteFile(other, "y");
    // The stamp carries 500 ms, and the date text below drops them.
    const QDateTime stamp(QDate(2021, 6, 1), QTime(12, 30, 45, 500));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();

    const auto entry = TFileDetails::MakeFileEntry(text);
    EXPECT_EQ(entry->Name, QStringLiteral("brief.txt"));
    EXPECT_EQ(entry->SourcePath, text);
    EXPECT_EQ(entry->Size, 3000);
    EXPECT_EQ(entry->DateText, QStringLiteral("01.06.2021 12:30:45"));
    EXPECT_EQ(entry->TypeName, QStringLiteral("Einfaches Textdokument"));
    // File icons get indexes above the folder icon. Two .txt files share one index, and that index
    // maps to the text-plain theme icon.
    EXPECT_GT(entry->IconIndex, details.FolderIcon());
    EXPECT_EQ(TFileDetails::ShellIconIndex(other), entry->IconIndex);
    EXPECT_EQ(TFileDetails::IconSource(entry->IconIndex).ThemeName, QStringLiteral("text-plain"));

    const auto folder = TFileDetails::MakeFolderEntry(dir.path());
    EXPECT_EQ(folder->TypeName, QStringLiteral("Dateiordner"));
    EXPECT_TRUE(folder->IsFolder);
    EXPECT_EQ(TFileDetails::ShellTypeName(dir.path()), QStringLiteral("Dateiordner"));

    // A path that does not exist gives an empty type name and icon index -1.
    const QString missing = dir.filePath(QStringLiteral("fehlt.txt"));
    EXPECT_EQ(TFileDetails::ShellTypeName(missing), QString());
    EXPECT_EQ(TFileDetails::ShellIconIndex(missing), -1);
}

// Four threads ask for the eight suffixes in the same order. Every thread's list must match the
// first one, so an icon index must not depend on which thread met a suffix first.
TEST(ModelFileDetails, IconIndexesAreStableAcrossWorkerThreads)
{
    QTemporaryDir dir;
    const QStringList suffixes = {"png", "pdf", "html", "c", "mp3", "zip", "odt", "iso"};
    for (const QString &suffix : suffixes)
        WriteFile(dir.filePath(QStringLiteral("f.") + suffix), "data");
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (auto &indexes : seen) {
        threads.emplace_back([&indexes, &dir, &suffixes] {
            for (const QString &suffix : suffixes)
                indexes.push_back(TFileDetails::ShellIconIndex(dir.filePath(QStringLiteral("f.") + suffix)));
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (const auto &indexes : seen)
        EXPECT_EQ(indexes, seen.front());
}

TEST(ModelFileDetails, RefreshWalkUpdatesMarksAndStops)
{
    const TFileDetails details;
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("da.txt"));
    WriteFile(present, "12345");
    const QDateTime readingDate = QDateTime::currentDateTime();

    auto root = TFileInfo::Create();
    TFileInfo *folder = root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("F"), readingDate));
    TFileInfo *found =
        folder->AddChild(TFileInfo::CreateFileEntry(QStringLiteral("da.txt"), -1, readingDate, QString(), 0, present));
    // The entry is marked removed beforehand so that a full refresh can be seen clearing the mark.
    found->MarkRemoved();
    TFileInfo *gone = root->AddChild(TFileInfo::CreateFileEntry(QStringLiteral("weg.txt"), -1, readingDate, QString(),
                                                                0, dir.filePath(QStringLiteral("weg.txt"))));
    TFileInfo *imported =
        root->AddChild(TFileInfo::CreateImportedFileEntry(QStringLiteral("imp"), nullptr, readingDate, 77));

    // With stop already set, RefreshTree returns false and the removed mark on found stays.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(TFileDetails::RefreshTree(*root, &stop));
    EXPECT_TRUE(found->IsRemoved);

    stop = false;
    // A run to the end returns true. The found file gets its name back along with its size, type
    // and icon from disk.
    EXPECT_TRUE(TFileDetails::RefreshTree(*root, &stop));
    EXPECT_FALSE(found->IsRemoved);
    EXPECT_EQ(found->DisplayName, QStringLiteral("da.txt"));
    EXPECT_EQ(found->Size, 5);
    EXPECT_EQ(found->TypeName, QStringLiteral("Einfaches Textdokument"));
    EXPECT_GE(found->IconIndex, 0);
    // A source file that is missing gets the removed mark and the [Entf.] prefix.
    EXPECT_TRUE(gone->IsRemoved);
    EXPECT_EQ(gone->DisplayName, QStringLiteral("[Entf.] weg.txt"));
    // An imported entry has no source path to check, so it keeps its size of 77 and is not marked.
    EXPECT_FALSE(imported->IsRemoved);
    EXPECT_EQ(imported->Size, 77);
}

} // namespace quenda::model::test
