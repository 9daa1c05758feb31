// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProjectClasses.h"

#include <gtest/gtest.h>

namespace quenda::model::test {

TEST(ModelProject, FlagsWords)
{
    const TIsoDataProject iso(MediumTypeCd);
    const TUdfDataProject udf(MediumTypeDvd);
    const TUdfIsoDataProject udfIso(MediumTypeDvd);
    // The default burn word, 340, equals 256 + 4 + 16 + 64: a constant 256 plus the three parts
    // that clearing WRITE, CLOSE_SESSION and BUF_UNDERRUN_PROT removes below.
    EXPECT_EQ(iso.BurnFlags(), 340u);
    // The ISO default 9 is the Joliet part, 1 (the step from 8203 to 8202 shows it), plus 8; UDF
    // gives 16 and the combined kind gives 24, that is 16 + 8.
    EXPECT_EQ(iso.IsoTrackFlags(), 9u);
    EXPECT_EQ(udf.IsoTrackFlags(), 16u);
    EXPECT_EQ(udfIso.IsoTrackFlags(), 24u);

    TIsoDataProject all(MediumTypeCd);
    all.SetBNCITEF_USE_MODE2(true);
    all.SetBNCITEF_RELAX_JOLIET(true);
    // Turning on MODE2 and RELAX_JOLIET lifts 9 to 8203, so together those two switches add 8194.
    EXPECT_EQ(all.IsoTrackFlags(), 8203u);
    all.SetBNCITEF_USE_JOLIET(false);
    EXPECT_EQ(all.IsoTrackFlags(), 8202u);

    // For the combined UDF/ISO kind, clearing Joliet and setting MODE2 both leave the word at its
    // default 24.
    TUdfIsoDataProject noJoliet(MediumTypeCd);
    noJoliet.SetBNCITEF_USE_JOLIET(false);
    noJoliet.SetBNCITEF_USE_MODE2(true);
    EXPECT_EQ(noJoliet.IsoTrackFlags(), 24u);

    // Every switch on: DAO takes no part in the word.
    all.SetBNBF_SIMULATE(true);
    all.SetBNBF_DISABLE_EJECT(true);
    all.SetBNBF_VERIFY(true);
    all.SetBNBF_DAO(true);
    // Simulate, disable eject and verify add 2 + 512 + 1024 to the default 340, and DAO adds
    // nothing.
    EXPECT_EQ(all.BurnFlags(), 256u + 2 + 4 + 16 + 64 + 512 + 1024);
    all.SetBNBF_WRITE(false);
    all.SetBNBF_CLOSE_SESSION(false);
    all.SetBNBF_BUF_UNDERRUN_PROT(false);
    // Clearing the three default-on switches takes away 4 + 16 + 64, which leaves the constant 256
    // and the three switches just turned on.
    EXPECT_EQ(all.BurnFlags(), 256u + 2 + 512 + 1024);
}

TEST(ModelProject, NewProjectDefaults)
{
    // A fixed date is passed in, so the creation date and the title date fields can be compared
    // exactly.
    const QDate today(2026, 12, 5);
    const TUdfDataProject project(MediumTypeDvd, today);
    EXPECT_TRUE(project.BNBF_CLOSE_SESSION());
    EXPECT_FALSE(project.BNBF_VERIFY());
    EXPECT_FALSE(project.BNBF_SIMULATE());
    EXPECT_TRUE(project.BNBF_WRITE());
    EXPECT_FALSE(project.BNBF_DISABLE_EJECT());
    EXPECT_FALSE(project.BNBF_DAO());
    EXPECT_TRUE(project.BNBF_BUF_UNDERRUN_PROT());
    EXPECT_EQ(project.NumberOfCopies(), 1);
    // A new project has Speed 0 together with MaxSpeed true.
    EXPECT_EQ(project.Speed(), 0);
    EXPECT_TRUE(project.MaxSpeed());
    EXPECT_EQ(project.MediumType(), MediumTypeDvd);
    EXPECT_EQ(project.ProjectBurnCounter(), 0);
    EXPECT_EQ(project.MultiSessionType(), MultiSessionStart);
    EXPECT_EQ(project.DiskName(), QStringLiteral("Disk"));
    EXPECT_EQ(project.DeviceName(), QString());
    EXPECT_EQ(project.TitleCounterStart(), 1);
    EXPECT_EQ(project.TitleCounterIncrement(), 1);
    EXPECT_EQ(project.TitleCounterMinLength(), 3);
    EXPECT_EQ(project.TitleCounterValue(), 0);
    EXPECT_FALSE(project.IsTitleCounterAdded());
    EXPECT_FALSE(project.IsTitleDateAdded());
    EXPECT_EQ(project.TitleDateType(), 0);
    EXPECT_EQ(project.TitleDateFormat(), 0);
    EXPECT_EQ(project.CreationDate(), (TProjectDate{2026, 12, 5}));
    EXPECT_EQ(project.TitleDateYear(), 2026);
    EXPECT_EQ(project.TitleDateMonth(), 12);
    EXPECT_EQ(project.TitleDateDay(), 5);
    EXPECT_EQ(project.ImportedSessionStamp(), QString());
    // A new project starts with an empty root folder.
    EXPECT_TRUE(project.ProjectTree().IsFolder);
    EXPECT_EQ(project.ProjectTree().ChildCount(), 0);

    const TIsoDataProject iso(MediumTypeCd);
    // The ISO switches default to Joliet on and both MODE2 and relaxed Joliet off.
    EXPECT_FALSE(iso.BNCITEF_USE_MODE2());
    EXPECT_TRUE(iso.BNCITEF_USE_JOLIET());
    EXPECT_FALSE(iso.BNCITEF_RELAX_JOLIET());
}

TEST(ModelProject, WrapperSetsAndClearsTheTypedCurrentProject)
{
    TProjectWrapper wrapper;
    // Before any New, the global current project is null.
    EXPECT_EQ(CurrentProject(), nullptr);

    // Each row gives a project type and tells which of the three typed accessors must be non-null
    // for it.
    const struct
    {
        int32_t type;
        bool iso, udf, udfIso;
    } kinds[] = {{ProjectTypeIso, true, false, false},
                 {ProjectTypeUdf, false, true, false},
                 {ProjectTypeUdfIso, false, false, true}};
    for (const auto &kind : kinds) {
        // The same wrapper is reused for every kind, and each round ends with Close, so New starts
        // from no project.
        wrapper.New(kind.type, MediumTypeDvd);
        EXPECT_EQ(wrapper.ProjectType(), kind.type);
        EXPECT_FALSE(wrapper.HasFile());
        EXPECT_FALSE(wrapper.Saved());
        ASSERT_NE(CurrentProject(), nullptr);
        EXPECT_EQ(CurrentProject(), wrapper.Project());
        // For every data kind, CurrentDataProject returns the same object as CurrentProject.
        EXPECT_EQ(CurrentDataProject(), CurrentProject());
        EXPECT_EQ(CurrentIsoDataProject() != nullptr, kind.iso);
        EXPECT_EQ(CurrentUdfDataProject() != nullptr, kind.udf);
        EXPECT_EQ(CurrentUdfIsoDataProject() != nullptr, kind.udfIso);
        EXPECT_EQ(CurrentProject()->MediumType(), MediumTypeDvd);
        // Close must set the generic accessor and all three typed accessors back to null.
        wrapper.Close();
        EXPECT_EQ(CurrentProject(), nullptr);
        EXPECT_EQ(CurrentDataProject(), nullptr);
        EXPECT_EQ(CurrentIsoDataProject(), nullptr);
        EXPECT_EQ(CurrentUdfDataProject(), nullptr);
        EXPECT_EQ(CurrentUdfIsoDataProject(), nullptr);
    }
}

} // namespace quenda::model::test
