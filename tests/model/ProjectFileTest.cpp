// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProjectFile.h"

#include "FakeNeroItems.h"
#include "ProjectClasses.h"
#include "XmlDocument.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace quenda::model::test {

namespace {

QString Fixture(const char *name)
{
    return QStringLiteral(QUENDA_MODEL_FIXTURES_DIR "/") + QString::fromLatin1(name);
}

// One line per entry, indented by depth: kind, name, source path, imported path, size.
void Describe(const TFileInfo &folder, QStringList &lines, int depth = 0)
{
    for (const TFileInfo *child : folder.Children()) {
        const QString kind = child->IsImported ? (child->IsFolder ? "imported_dir" : "imported_file")
                                               : (child->IsFolder ? "dir" : "file");
        QString line = QString(depth * 2, QLatin1Char(' ')) + kind + "|" + child->Name + "|" + child->SourcePath + "|" +
                       child->ImportedPath;
        if (child->IsImported && !child->IsFolder)
            line += "|" + QString::number(child->Size) + "|" + child->DateText;
        lines << line;
        Describe(*child, lines, depth + 1);
    }
}

QStringList Describe(const TFileInfo &root)
{
    QStringList lines;
    Describe(root, lines);
    return lines;
}

// Lists the direct child elements in document order, which the layout checks compare against.
QStringList ChildElementNames(const QDomElement &parent)
{
    QStringList names;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    return names;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // An unopenable file yields an empty array, so a comparison fails instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every setting away from its new-project value, and a tree of all four kinds.
void FillProject(TProject &project)
{
    // Every setter moves its value away from the new-project default, so a setting that was not
    // saved or not read would show up as a difference.
    project.SetBNBF_CLOSE_SESSION(false);
    project.SetBNBF_VERIFY(true);
    project.SetBNBF_SIMULATE(true);
    project.SetBNBF_WRITE(false);
    project.SetBNBF_DISABLE_EJECT(true);
    project.SetBNBF_DAO(true);
    project.SetBNBF_BUF_UNDERRUN_PROT(false);
    project.SetNumberOfCopies(4);
    project.SetProjectBurnCounter(17);
    project.SetTitleDateType(1);
    project.SetTitleDateFormat(2);
    project.SetTitleDateYear(1999);
    project.SetTitleDateMonth(11);
    project.SetTitleDateDay(30);
    project.SetDiskName(QStringLiteral("Wöchentliche <Sicherung> & \"Fotos\""));
    project.SetTitleCounterStart(65535);
    project.SetTitleCounterIncrement(7);
    project.SetTitleCounterMinLength(9);
    project.SetIsTitleCounterAdded(true);
    project.SetIsTitleDateAdded(true);
    project.SetImportedSessionStamp(QStringLiteral("disc-1234"));
    // The static_cast requires every project passed in to be a data project; the ISO flags are set
    // only where the dynamic_cast succeeds.
    static_cast<TDataProject &>(project).SetMultiSessionType(MultiSessionNone);
    if (auto *iso = dynamic_cast<TIsoDataProject *>(&project)) {
        iso->SetBNCITEF_USE_MODE2(true);
        iso->SetBNCITEF_USE_JOLIET(false);
        iso->SetBNCITEF_RELAX_JOLIET(true);
    }

    const QDateTime date(QDate(2020, 5, 6), QTime(7, 8, 9));
    TFileInfo &root = project.ProjectTree();
    root.Name = QStringLiteral("Disk:");
    TFileInfo *fotos = root.AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("Fotos"), date));
    // b.jpg is added before A.jpg, so a writer or reader that sorted children would change the
    // Describe lines.
    fotos->AddChild(TFileInfo::CreateFileEntry(QStringLiteral("b.jpg"), 5, date, QStringLiteral("JPEG"), 10,
                                               QStringLiteral("/home/u/b.jpg")));
    fotos->AddChild(TFileInfo::CreateFileEntry(QStringLiteral("A.jpg"), 5, date, QStringLiteral("JPEG"), 10,
                                               QStringLiteral("/home/u/A.jpg")));
    TFileInfo *leer = fotos->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("leer"), date));
    // leer holds only an empty folder, so the file must carry folders without files.
    leer->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("tiefer"), date));
    auto alt = TFileInfo::CreateImportedFolderEntry(QStringLiteral("Alt"), FakeNeroAPI::NewItem("Alt"), date);
    alt->ImportedPath = QStringLiteral("Disk:\\Alt");
    TFileInfo *altPtr = root.AddChild(std::move(alt));
    auto big =
        TFileInfo::CreateImportedFileEntry(QStringLiteral("gross.bin"), FakeNeroAPI::NewItem("g"), date, 5368709120LL);
    big->ImportedPath = QStringLiteral("Disk:\\Alt\\gross.bin");
    altPtr->AddChild(std::move(big));
    auto gone = TFileInfo::CreateFileEntry(QStringLiteral("weg.txt"), 3, date, QString(), 1, QStringLiteral("/weg"));
    // The removed entry is still saved as a file element, which the ProjectTree layout check below
    // counts.
    gone->MarkRemoved();
    root.AddChild(std::move(gone));
}

void ExpectSameSettings(const TProject &a, const TProject &b)
{
    EXPECT_EQ(a.BurnFlags(), b.BurnFlags());
    EXPECT_EQ(a.BNBF_DAO(), b.BNBF_DAO());
    EXPECT_EQ(a.NumberOfCopies(), b.NumberOfCopies());
    EXPECT_EQ(a.Speed(), b.Speed());
    EXPECT_EQ(a.MaxSpeed(), b.MaxSpeed());
    EXPECT_EQ(a.MediumType(), b.MediumType());
    EXPECT_EQ(a.ProjectBurnCounter(), b.ProjectBurnCounter());
    EXPECT_EQ(a.TitleDateType(), b.TitleDateType());
    EXPECT_EQ(a.TitleDateFormat(), b.TitleDateFormat());
    EXPECT_EQ(a.TitleDateYear(), b.TitleDateYear());
    EXPECT_EQ(a.TitleDateMonth(), b.TitleDateMonth());
    EXPECT_EQ(a.TitleDateDay(), b.TitleDateDay());
    EXPECT_EQ(a.CreationDate(), b.CreationDate());
    EXPECT_EQ(a.DiskName(), b.DiskName());
    EXPECT_EQ(a.DeviceName(), b.DeviceName());
    EXPECT_EQ(a.TitleCounterValue(), b.TitleCounterValue());
    EXPECT_EQ(a.TitleCounterStart(), b.TitleCounterStart());
    EXPECT_EQ(a.TitleCounterIncrement(), b.TitleCounterIncrement());
    EXPECT_EQ(a.TitleCounterMinLength(), b.TitleCounterMinLength());
    EXPECT_EQ(a.IsTitleCounterAdded(), b.IsTitleCounterAdded());
    EXPECT_EQ(a.IsTitleDateAdded(), b.IsTitleDateAdded());
    EXPECT_EQ(a.ImportedSessionStamp(), b.ImportedSessionStamp());
    EXPECT_EQ(static_cast<const TDataProject &>(a).MultiSessionType(),
              static_cast<const TDataProject &>(b).MultiSessionType());
    EXPECT_EQ(static_cast<const TDataProject &>(a).IsoTrackFlags(),
              static_cast<const TDataProject &>(b).IsoTrackFlags());
    const auto *isoA = dynamic_cast<const TIsoDataProject *>(&a);
    const auto *isoB = dynamic_cast<const TIsoDataProject *>(&b);
    // If only one side is an ISO project, ASSERT_EQ returns from this function before the ISO
    // flags are compared.
    ASSERT_EQ(isoA != nullptr, isoB != nullptr);
    if (isoA) {
        EXPECT_EQ(isoA->BNCITEF_USE_MODE2(), isoB->BNCITEF_USE_MODE2());
        EXPECT_EQ(isoA->BNCITEF_USE_JOLIET(), isoB->BNCITEF_USE_JOLIET());
        EXPECT_EQ(isoA->BNCITEF_RELAX_JOLIET(), isoB->BNCITEF_RELAX_JOLIET());
    }
}

class ModelProjectFile : public FakeNeroItemsTest
{
protected:
    QTemporaryDir m_dir;
};

// Parameterised over the project type, so each test runs once per instantiated type.
class ModelProjectFileKinds : public ModelProjectFile, public ::testing::WithParamInterface<int32_t>
{};

} // namespace

TEST_P(ModelProjectFileKinds, SaveAndReadRestoreSettingsAndTree)
{
    const int32_t type = GetParam();
    const QString path = m_dir.filePath(QStringLiteral("projekt.qpr"));
    TProjectWrapper wrapper;
    wrapper.New(type, MediumTypeDvd);
    FillProject(*wrapper.Project());
    const QStringList tree = Describe(wrapper.Project()->ProjectTree());
    QString error;
    ASSERT_TRUE(wrapper.SaveAs(path, &error)) << qPrintable(error);
    EXPECT_TRUE(wrapper.HasFile());
    EXPECT_EQ(wrapper.FileName(), path);
    EXPECT_TRUE(wrapper.Saved());

    // Layout: element order as written, no whitespace between elements.
    const QByteArray bytes = ReadAll(path);
    // Starting at the root element leaves out the declaration and the newline after it, which the
    // next check would otherwise catch.
    const QByteArray body = bytes.mid(bytes.indexOf("<QuendaProject"));
    EXPECT_FALSE(body.contains(">\n<") || body.contains("> <")) << body.left(300).constData();
    QDomDocument document;
    ASSERT_TRUE(document.setContent(bytes));
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("QuendaProject"));
    EXPECT_EQ(root.attribute(QStringLiteral("name")), QStringLiteral("projekt.qpr"));
    EXPECT_EQ(root.attribute(QStringLiteral("type")), QString::number(type));
    // NeroCreateIsoTrackExFlags is written only for non-UDF types, and after the other four.
    QStringList rootChildren = {"GeneralProjectSettings", "NeroBurningFlags", "ProjectTree", "TitleSettings"};
    if (type != ProjectTypeUdf)
        rootChildren << "NeroCreateIsoTrackExFlags";
    EXPECT_EQ(ChildElementNames(root), rootChildren);
    EXPECT_EQ(ChildElementNames(root.firstChildElement("GeneralProjectSettings")),
              QStringList({"MediumType", "NumberOfCopies", "Device", "ImportedSessionStamp", "CreationDate",
                           "ProjectBurnCounter", "MultiSessionType"}));
    EXPECT_EQ(root.firstChildElement("GeneralProjectSettings").firstChildElement("Device").attribute("speed"),
              QStringLiteral("maximum"));
    EXPECT_EQ(ChildElementNames(root.firstChildElement("NeroBurningFlags")),
              QStringList({"BNBF_SIMULATE", "BNBF_WRITE", "BNBF_DISABLE_EJECT", "BNBF_CLOSE_SESSION", "BNBF_VERIFY",
                           "BNBF_DAO", "BNBF_BUF_UNDERRUN_PROT"}));
    EXPECT_EQ(ChildElementNames(root.firstChildElement("TitleSettings")),
              QStringList({"DiskName", "IsTitleCounterAdded", "TitleCounterStart", "TitleCounterValue",
                           "TitleCounterIncrement", "TitleCounterMinLength", "IsTitleDateAdded", "TitleDateFormat",
                           "TitleDateType", "TitleDateYear", "TitleDateMonth", "TitleDateDay"}));
    EXPECT_EQ(ChildElementNames(root.firstChildElement("ProjectTree")), QStringList({"dir", "imported_dir", "file"}));
    if (type != ProjectTypeUdf) {
        EXPECT_EQ(ChildElementNames(root.firstChildElement("NeroCreateIsoTrackExFlags")),
                  QStringList({"BNCITEF_USE_MODE2", "BNCITEF_USE_JOLIET", "BNCITEF_RELAX_JOLIET"}));
    }

    // Reading builds a second project beside the first for comparison.
    int32_t readType = -1;
    // Builds a second, separate project from the parsed document and reports the type it found.
    const std::unique_ptr<TProject> copy = ReadProjectDocument(document, &readType);
    EXPECT_EQ(readType, type);
    ExpectSameSettings(*wrapper.Project(), *copy);
    EXPECT_EQ(Describe(copy->ProjectTree()), tree);

    // Close then Open reads back through the wrapper, making the read project current.
    wrapper.Close();
    ASSERT_TRUE(wrapper.Open(path, &error)) << qPrintable(error);
    EXPECT_EQ(wrapper.ProjectType(), type);
    EXPECT_TRUE(wrapper.Saved());
    EXPECT_EQ(Describe(CurrentProject()->ProjectTree()), tree);
    EXPECT_EQ(CurrentIsoDataProject() != nullptr, type == ProjectTypeIso);
    EXPECT_EQ(CurrentUdfDataProject() != nullptr, type == ProjectTypeUdf);
    EXPECT_EQ(CurrentUdfIsoDataProject() != nullptr, type == ProjectTypeUdfIso);
    // The file keeps no library items; the disc engine joins them again by imported path.
    EXPECT_EQ(CurrentProject()->ProjectTree().ChildAt(1)->ImportedItem(), nullptr);
    const TFileInfo *localFile = CurrentProject()->ProjectTree().ChildAt(0)->ChildAt(0);
    // Icon index and size of a local file are not saved; they read back as -1 and 0.
    EXPECT_EQ(localFile->IconIndex, -1);
    EXPECT_EQ(localFile->Size, 0);
}

// Runs the parameterised tests for the ISO, UDF and UDF/ISO types.
INSTANTIATE_TEST_SUITE_P(AllKinds, ModelProjectFileKinds,
                         ::testing::Values(ProjectTypeIso, ProjectTypeUdf, ProjectTypeUdfIso));

TEST_F(ModelProjectFile, HandWrittenFileReadsByNameAndSurvivesAnotherRoundTrip)
{
    TProjectWrapper wrapper;
    QString error;
    ASSERT_TRUE(wrapper.Open(Fixture("valid-full.qpr"), &error)) << qPrintable(error);
    const auto *project = CurrentUdfIsoDataProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->DeviceName(), QStringLiteral("Brenner & Co (/dev/sr0)"));
    EXPECT_FALSE(project->MaxSpeed());
    EXPECT_EQ(project->Speed(), 16);
    EXPECT_EQ(project->CreationDate(), (TProjectDate{2019, 2, 28}));
    EXPECT_EQ(project->TitleCounterStart(), 40000);
    EXPECT_EQ(project->TitleCounterValue(), 7);
    // The four flags set in the fixture combine into one mask.
    EXPECT_EQ(project->BurnFlags(), 256u + 4 + 512 + 1024);
    EXPECT_TRUE(project->BNCITEF_RELAX_JOLIET() && project->BNCITEF_USE_MODE2() && !project->BNCITEF_USE_JOLIET());
    EXPECT_EQ(project->MultiSessionType(), MultiSessionContinue);
    EXPECT_EQ(
        Describe(project->ProjectTree()),
        QStringList({"dir|Fotos||", "  file|urlaub.jpg|/home/anna/Fotos/urlaub.jpg|", "imported_dir|Alt||Disk:\\Alt",
                     "  imported_file|gross.bin||Disk:\\Alt\\gross.bin|5368709120|01.02.2003 04:05:06"}));

    // The settings that only a file can set survive our own writing too.
    const QString again = m_dir.filePath(QStringLiteral("again.qpr"));
    // SaveAs points the wrapper at the new path, and the Save below must write to that path.
    ASSERT_TRUE(wrapper.SaveAs(again, &error)) << qPrintable(error);
    int32_t type = -1;
    const auto reread = ReadProjectDocument(platform::LoadXmlFile(again), &type);
    ExpectSameSettings(*project, *reread);
    EXPECT_EQ(Describe(reread->ProjectTree()), Describe(project->ProjectTree()));

    ASSERT_TRUE(wrapper.Save(&error));
    EXPECT_EQ(wrapper.FileName(), again);
    EXPECT_TRUE(wrapper.Saved());
}

TEST_F(ModelProjectFile, EmptyTreeReadsAsEmptyCompilation)
{
    TProjectWrapper wrapper;
    QString error;
    ASSERT_TRUE(wrapper.Open(Fixture("empty-tree.qpr"), &error)) << qPrintable(error);
    ASSERT_NE(CurrentUdfDataProject(), nullptr);
    EXPECT_EQ(CurrentProject()->ProjectTree().ChildCount(), 0);
    EXPECT_EQ(CurrentUdfDataProject()->MultiSessionType(), MultiSessionNone);
    EXPECT_TRUE(CurrentProject()->MaxSpeed());
}

TEST_F(ModelProjectFile, UnreadableFilesLeaveNoProjectAndSayWhy)
{
    // Each broken fixture and a fragment of the German message its refusal must contain.
    const struct
    {
        const char *fixture;
        const char *reason;
    } cases[] = {
        {"missing-title-settings.qpr", "TitleSettings"},
        {"bad-boolean.qpr", "BNBF_VERIFY"},
        {"unknown-type.qpr", "Projekttyp 7"},
        {"bad-date.qpr", "gestern"},
        {"missing-attribute.qpr", "speed"},
        {"truncated.qpr", "kein gültiges XML-Dokument"},
        {"gibt-es-nicht.qpr", "nicht gefunden"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        TProjectWrapper wrapper;
        QString error;
        // Opening a valid project first gives a current project, which each failed open must
        // discard.
        ASSERT_TRUE(wrapper.Open(Fixture("valid-full.qpr"), &error));
        const QString broken = Fixture(c.fixture);
        EXPECT_FALSE(wrapper.Open(broken, &error));
        EXPECT_EQ(CurrentProject(), nullptr);
        EXPECT_EQ(CurrentDataProject(), nullptr);
        EXPECT_EQ(wrapper.Project(), nullptr);
        EXPECT_TRUE(error.contains(broken)) << qPrintable(error);
        // Besides the reason, every message names the broken file's path.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << qPrintable(error);
        // The wrapper's own fields stay as they were.
        EXPECT_TRUE(wrapper.HasFile());
        EXPECT_EQ(wrapper.FileName(), Fixture("valid-full.qpr"));
        EXPECT_EQ(wrapper.ProjectType(), ProjectTypeUdfIso);
    }
}

TEST_F(ModelProjectFile, FailedSaveKeepsOldFileAndState)
{
    TProjectWrapper wrapper;
    wrapper.New(ProjectTypeIso, MediumTypeCd);
    const QString path = m_dir.filePath(QStringLiteral("alt.qpr"));
    QString error;
    ASSERT_TRUE(wrapper.SaveAs(path, &error)) << qPrintable(error);
    const QByteArray before = ReadAll(path);
    // A 4000-character disc name makes the next file much larger than the old one, which the size
    // limit below depends on.
    wrapper.Project()->SetDiskName(QString(4000, QLatin1Char('x')));
    // Marked unsaved so the failed saves can be seen to leave that flag alone.
    wrapper.Project()->SetSaved(false);

    // The directory "fehlt" does not exist, so the save fails before any write.
    EXPECT_FALSE(wrapper.SaveAs(m_dir.filePath(QStringLiteral("fehlt/neu.qpr")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("fehlt/neu.qpr"))) << qPrintable(error);
    EXPECT_EQ(wrapper.FileName(), path);
    EXPECT_FALSE(wrapper.Saved());

    // A write that fails halfway (file size limit) must leave the previous file whole; this works
    // for root too, unlike a read-only folder.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that going past the limit becomes a write error instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The old size plus 100 bytes is too small for the new content with its long disc name, so the
    // write stops partway.
    small.rlim_cur = static_cast<rlim_t>(before.size() + 100);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved2 = wrapper.Save(&error);
    // Limit and handler are restored before any check, so a failing assertion cannot leave them in
    // force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(saved2);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(wrapper.FileName(), path);
    EXPECT_TRUE(wrapper.HasFile());
    EXPECT_FALSE(wrapper.Saved());

    // With the limit gone the same save succeeds and clears the unsaved state.
    ASSERT_TRUE(wrapper.Save(&error)) << qPrintable(error);
    EXPECT_TRUE(wrapper.Saved());
    EXPECT_NE(ReadAll(path), before);
}

TEST_F(ModelProjectFile, CloseThenNewHasNoFile)
{
    TProjectWrapper wrapper;
    QString error;
    ASSERT_TRUE(wrapper.Open(Fixture("valid-full.qpr"), &error));
    // Close keeps the file name, so HasFile stays true; only New clears it.
    wrapper.Close();
    EXPECT_TRUE(wrapper.HasFile());
    wrapper.New(ProjectTypeUdf, MediumTypeCd);
    EXPECT_FALSE(wrapper.HasFile());
    EXPECT_FALSE(wrapper.Saved());
}

} // namespace quenda::model::test
