// SPDX-License-Identifier: GPL-2.0-or-later
#include "DiskTitle.h"
#include "MessageRecorder.h"
#include "NumericFields.h"
#include "SettingsTestSupport.h"
#include "TitleCounterSettings.h"
#include "TitleDateSettings.h"
#include "Today.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace quenda;

namespace {

// Each test gets a fresh ISO CD project, and the date the dialogs treat as today is pinned to 5
// December 2026 for the fixture's lifetime, which previews such as 05_12_2026 rely on.
class TitleDialogsTest : public ::testing::Test
{
protected:
    // Leaves a field as the user does, by moving the focus on.
    static void Leave(QDialog &form, QWidget *field)
    {
        // Focus changes are only reliable in an active window, so the form is activated and
        // awaited first; focusing the field and then CancelBtn makes the field lose focus.
        if (!form.isActiveWindow()) {
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        }
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        form.findChild<QPushButton *>("CancelBtn")->setFocus();
    }

    void SetUp() override { wrapper.New(model::ProjectTypeIso, model::MediumTypeCd); }
    model::TProject &Project() { return *model::CurrentProject(); }

    settings::ScopedToday today{QDate(2026, 12, 5)};
    model::TProjectWrapper wrapper;
};

TEST_F(TitleDialogsTest, CounterPreviewFollowsTheFieldsAndOkWritesThem)
{
    settings::TTitleCounterSettingsForm form;
    EXPECT_EQ(form.windowTitle(), "Titel - Projektzähler");
    // Before any edit the preview lists the first three counter values from the new project's
    // settings.
    EXPECT_EQ(form.PreviewTitleCounter_ed->text(), "001; 002; 003");
    form.open();
    form.activateWindow();
    test::TypeInto(form.TitleCounterStart_se, "10");
    test::TypeInto(form.TitleCounterIncrement_se, "5");
    test::TypeInto(form.TitleCounterMinLength_se, "1");
    Leave(form, form.TitleCounterMinLength_se);
    // Start 10, step 5 and minimum length 1 give 10, 15 and 20 without leading zeros.
    EXPECT_EQ(form.PreviewTitleCounter_ed->text(), "10; 15; 20");
    test::Click(form.OKBtn);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Project().TitleCounterStart(), 10);
    EXPECT_EQ(Project().TitleCounterIncrement(), 5);
    EXPECT_EQ(Project().TitleCounterMinLength(), 1);
}

TEST_F(TitleDialogsTest, CounterCancelDiscardsEditsAndBadInputKeepsItOpen)
{
    test::MessageRecorder messages;
    settings::TTitleCounterSettingsForm form;
    form.open();
    // "x" is not a number, so OK must report one message, keep the dialog open and leave the
    // project's increment unchanged.
    test::TypeInto(form.TitleCounterIncrement_se, "x");
    test::Click(form.OKBtn);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts().first().contains("in das Feld Zähler erhöhen um geschrieben"));
    EXPECT_EQ(Project().TitleCounterIncrement(), 1);

    test::TypeInto(form.TitleCounterStart_se, "44");
    test::Click(form.CancelBtn);
    // Cancel reloads the fields from the project, so the typed 44 and the bad increment are both
    // gone.
    EXPECT_EQ(form.TitleCounterStart_se->RawText(), "1");
    EXPECT_EQ(form.TitleCounterIncrement_se->RawText(), "1");
    EXPECT_EQ(Project().TitleCounterStart(), 1);
}

TEST_F(TitleDialogsTest, DateTypeEnablesTheManualDateAndDrivesThePreview)
{
    settings::TTitleDateSettingsForm form;
    EXPECT_EQ(form.windowTitle(), "Titel - Datum");
    form.open();
    form.activateWindow();
    // With the current-date type the preview formats today as day, month and four-digit year.
    EXPECT_EQ(form.DatePreview_ed->text(), "05_12_2026");
    EXPECT_FALSE(form.ManDate_gb->isEnabled());
    EXPECT_FALSE(form.ManDateDay_st->isEnabled());

    test::Click(form.DateType_group->button(model::TitleDateManual));
    EXPECT_TRUE(form.ManDate_gb->isEnabled());
    EXPECT_TRUE(form.ManDateYear_se->isEnabled());
    test::TypeInto(form.ManDateYear_se, "7");
    Leave(form, form.ManDateYear_se);
    form.DateFormat_cb->setFocus();
    // One step down moves the format combo to index 1, which OK stores as TitleDateFormat 1.
    QTest::keyClick(form.DateFormat_cb, Qt::Key_Down); // TT_MM_JJ
    // The manual date starts as the project's creation date.
    const QString dayMonth = model::FormatTitleDate(0, 0, Project().TitleDateMonth(), Project().TitleDateDay()).left(6);
    // The manual year 7 appears as 07 after the creation date's day and month.
    EXPECT_EQ(form.DatePreview_ed->text(), dayMonth + "07");
    test::Click(form.OKBtn);
    EXPECT_EQ(Project().TitleDateType(), model::TitleDateManual);
    EXPECT_EQ(Project().TitleDateFormat(), 1);
    EXPECT_EQ(Project().TitleDateYear(), 7);

    // The creation date is used for type 2 even though the preview shows the dialog's date.
    form.open();
    test::Click(form.DateType_group->button(model::TitleDateCreation));
    EXPECT_EQ(form.DatePreview_ed->text(), "05_12_26");
    test::Click(form.OKBtn);
    EXPECT_EQ(Project().TitleDateType(), model::TitleDateCreation);
}

TEST_F(TitleDialogsTest, LeavingMonthOrYearLimitsTheDay)
{
    const struct
    {
        int year;
        int days;
    } cases[] = {{2024, 29}, {2023, 28}, {2000, 29}, {1900, 28}};
    for (const auto &c : cases) {
        settings::TTitleDateSettingsForm form;
        form.open();
        form.activateWindow();
        test::Click(form.DateType_group->button(model::TitleDateManual));
        test::TypeInto(form.ManDateYear_se, QString::number(c.year));
        test::TypeInto(form.ManDateDay_se, "31");
        // The day 31 is applied before the month changes, so leaving the month has to lower it.
        form.ManDateDay_se->ApplyTypedText();
        test::TypeInto(form.ManDateMonth_se, "2");
        Leave(form, form.ManDateMonth_se);
        EXPECT_EQ(form.ManDateDay_se->value(), c.days) << c.year;
        EXPECT_EQ(form.ManDateDay_se->maximum(), c.days) << c.year;
    }
}

TEST_F(TitleDialogsTest, ClosingInAnyWayReloadsFromTheProject)
{
    test::MessageRecorder messages;
    settings::TTitleDateSettingsForm form;
    form.open();
    test::Click(form.DateType_group->button(model::TitleDateManual));
    // An empty day field is invalid, so OK must refuse it with exactly one message.
    test::TypeInto(form.ManDateDay_se, "");
    test::Click(form.OKBtn);
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts().first().contains("in das Feld Tag geschrieben"));
    EXPECT_TRUE(form.isVisible());
    // Rejecting after the failed OK reloads from the project, so the manual type and the empty day
    // are discarded.
    form.reject();
    EXPECT_EQ(form.DateType_group->checkedId(), model::TitleDateCurrent);
    EXPECT_EQ(form.ManDateDay_se->RawText(), QString::number(Project().TitleDateDay()));
    EXPECT_EQ(Project().TitleDateType(), model::TitleDateCurrent);
}

} // namespace
