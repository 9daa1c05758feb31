// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnSettingsISO.h"
#include "MessageRecorder.h"
#include "NumericFields.h"
#include "SettingsTestSupport.h"
#include "TitleCounterSettings.h"
#include "Today.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace quenda;
using quenda::settings::TBurnSettingsForm;

namespace {

class BurnSettingsTest : public ::testing::Test
{
protected:
    // SetUp only creates the project; no dialog exists until a test calls Form or Show, so each
    // test can set up the project and recorders first.
    void SetUp() override { NewProject(model::ProjectTypeIso, model::MediumTypeCd); }

    // Drops the dialog before replacing the project, so the next Form or Show call builds a fresh
    // dialog for the new project rather than reusing the old one.
    void NewProject(int type, int medium)
    {
        form.reset();
        wrapper.New(type, medium);
    }
    // Builds the dialog only on first use. The type argument counts only then; later calls return
    // the existing dialog whatever type is passed.
    TBurnSettingsForm &Form(int type = model::ProjectTypeIso)
    {
        if (!form)
            form = settings::CreateBurnSettingsForm(type, &recorders, nullptr);
        return *form;
    }
    // Shows the dialog as the main window does, without blocking.
    TBurnSettingsForm &Show(int type = model::ProjectTypeIso)
    {
        // open() does not block, so the test can drive the controls while the dialog is up.
        // Calling Show again reopens the same dialog object, which is how the tests model a later
        // showing.
        Form(type).open();
        return *form;
    }
    // Dereferences without a check, so a data project must exist, as SetUp and NewProject ensure.
    model::TDataProject &Project() { return *model::CurrentDataProject(); }
    // Reads through form directly, so Form or Show must have run first. The argument is a button
    // id in MultiSessionType_group.
    bool ItemEnabled(int item) { return form->MultiSessionType_group->button(item)->isEnabled(); }

    model::TProjectWrapper wrapper;
    // Fake recorder list handed to the dialog; tests set recorders.selected before the dialog is
    // shown to choose which device it sees.
    test::FakeRecorders recorders;
    // Declared after wrapper and recorders, so it is destroyed first and the dialog never outlives
    // the project or the fake recorders. Resetting it destroys the dialog, which the
    // counter-dialog test relies on.
    std::unique_ptr<TBurnSettingsForm> form;
};

// Each project type must yield its own caption and tab list; only UDF has no ISO tab.
TEST_F(BurnSettingsTest, ThreeKindsShareOneDesignAndOnlyUdfLacksTheIsoPage)
{
    const struct
    {
        int type;
        QString caption;
        QStringList pages;
    } cases[] = {
        {model::ProjectTypeIso, "Projekteinstellungen (ISO)", {"&Multisession", "&ISO", "&Titel", "&Brennen"}},
        {model::ProjectTypeUdf, "Projekteinstellungen (UDF)", {"&Multisession", "&Titel", "&Brennen"}},
        {model::ProjectTypeUdfIso, "Projekteinstellungen (UDF/ISO)", {"&Multisession", "&ISO", "&Titel", "&Brennen"}},
    };
    for (const auto &c : cases) {
        // A new project per case resets the dialog, so Form builds one of this case's type instead
        // of returning the previous one.
        NewProject(c.type, model::MediumTypeCd);
        TBurnSettingsForm &dialog = Form(c.type);
        EXPECT_EQ(dialog.windowTitle(), c.caption);
        QStringList pages;
        for (int i = 0; i < dialog.Pages_pc->count(); ++i)
            pages << dialog.Pages_pc->tabText(i);
        EXPECT_EQ(pages, c.pages);
        // Every field's label is its sibling, so the screen reader names the field.
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->buddy()) {
                EXPECT_EQ(label->buddy()->parentWidget(), label->parentWidget()) << label->objectName().toStdString();
            }
        }
    }
}

TEST_F(BurnSettingsTest, ConfirmedMultisessionTypeLocksTheChoicesForLaterShowings)
{
    Show();
    // With no type confirmed yet, all three items are free and the initial advice text is shown.
    EXPECT_TRUE(ItemEnabled(0) && ItemEnabled(1) && ItemEnabled(2));
    EXPECT_EQ(form->Advice_me->toPlainText(), settings::InitialMultiSessionAdvice());

    test::Click(form->MultiSessionType_group->button(model::MultiSessionContinue));
    test::Click(form->OKBtn);
    // OK accepts and writes the chosen type into the project.
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(Project().MultiSessionType(), model::MultiSessionContinue);

    // Two further showings, each cancelled, show that the lock comes from the stored type and that
    // cancelling does not lift it.
    for (int showing = 0; showing < 2; ++showing) {
        Show();
        // After a confirmed continue, only item 1 stays selectable and the advice names continue.
        EXPECT_FALSE(ItemEnabled(0));
        EXPECT_TRUE(ItemEnabled(1));
        EXPECT_FALSE(ItemEnabled(2));
        EXPECT_TRUE(form->Advice_me->toPlainText().startsWith("Die MultiSessionart wurde auf Fortsetzen gesetzt."));
        form->reject();
    }

    // Start and none lock each other in, and continue out.
    NewProject(model::ProjectTypeIso, model::MediumTypeCd);
    Show();
    // Setting the type on the form directly already changes which items are enabled, before
    // anything is confirmed.
    form->SetMultiSessionType(model::MultiSessionNone);
    EXPECT_TRUE(ItemEnabled(0));
    EXPECT_FALSE(ItemEnabled(1));
    EXPECT_TRUE(ItemEnabled(2));
    EXPECT_TRUE(form->NBF_CLOSE_SESSION_ckb->isEnabled());
    // Choosing start disables the close-session box and also clears it.
    test::Click(form->MultiSessionType_group->button(model::MultiSessionStart));
    EXPECT_FALSE(form->NBF_CLOSE_SESSION_ckb->isEnabled());
    EXPECT_FALSE(form->NBF_CLOSE_SESSION_ckb->isChecked());
    test::Click(form->OKBtn);
    // After start is confirmed, a new showing keeps item 1 disabled and gives the start-or-none
    // advice.
    Show();
    EXPECT_FALSE(ItemEnabled(1));
    EXPECT_TRUE(form->Advice_me->toPlainText().startsWith("Die MultiSessionart wurde auf Starten oder Kein"));
}

TEST_F(BurnSettingsTest, FinaliseBoxIsTheInverseOfTheCloseSessionFlagBothWays)
{
    // A CD writer is selected because with the image recorder the close-session box is disabled.
    recorders.selected = recorders.cdWriter;
    Project().SetMultiSessionType(model::MultiSessionNone);
    // The flag false means finalise, so the box shows checked; the box is the inverse of the flag.
    Project().SetBNBF_CLOSE_SESSION(false); // finalise
    Show();
    ASSERT_TRUE(form->NBF_CLOSE_SESSION_ckb->isEnabled());
    EXPECT_TRUE(form->NBF_CLOSE_SESSION_ckb->isChecked());

    // Unchecking the box means do not finalise, so OK stores the flag as true.
    test::Click(form->NBF_CLOSE_SESSION_ckb); // do not finalise
    test::Click(form->OKBtn);
    EXPECT_TRUE(Project().BNBF_CLOSE_SESSION());

    Show();
    EXPECT_FALSE(form->NBF_CLOSE_SESSION_ckb->isChecked());
    test::Click(form->NBF_CLOSE_SESSION_ckb);
    test::Click(form->OKBtn);
    EXPECT_FALSE(Project().BNBF_CLOSE_SESSION());
}

// Choosing start clears and disables the box in the dialog, yet OK must not write that cleared box
// back as "do not finalise".
TEST_F(BurnSettingsTest, StartingMultisessionKeepsAFinaliseChoiceMadeEarlier)
{
    Project().SetMultiSessionType(model::MultiSessionNone);
    Project().SetBNBF_CLOSE_SESSION(false);
    Show();
    test::Click(form->MultiSessionType_group->button(model::MultiSessionStart));
    test::Click(form->OKBtn);
    EXPECT_EQ(Project().MultiSessionType(), model::MultiSessionStart);
    EXPECT_FALSE(Project().BNBF_CLOSE_SESSION());
}

// With the image recorder, the recorder controls are disabled, the speed and write-method lists
// stay empty and verify shows unchecked. OK must still leave every stored recorder flag as it was.
TEST_F(BurnSettingsTest, ImageRecorderDisablesRecorderControlsAndOkLeavesTheirSettings)
{
    recorders.selected = recorders.imageRecorder;
    Project().SetBNBF_DISABLE_EJECT(true);
    Project().SetBNBF_VERIFY(true);
    Project().SetBNBF_BUF_UNDERRUN_PROT(false);
    Project().SetBNBF_DAO(true);
    Show();
    for (QWidget *widget : std::initializer_list<QWidget *>{
             form->MultiSessionType_rg, form->NBF_CLOSE_SESSION_ckb, form->NBF_DISABLE_EJECT_ckb, form->NBF_VERIFY_ckb,
             form->NBF_BUF_UNDERRUN_PROT_ckb, form->NBF_DAO_cb, form->DeviceSpeed_cb, form->DeviceSpeed_st})
        EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
    EXPECT_EQ(form->DeviceSpeed_cb->count(), 0);
    EXPECT_EQ(form->NBF_DAO_cb->count(), 0);
    EXPECT_FALSE(form->NBF_VERIFY_ckb->isChecked());

    test::Click(form->OKBtn);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(Project().BNBF_DISABLE_EJECT());
    EXPECT_TRUE(Project().BNBF_VERIFY());
    EXPECT_FALSE(Project().BNBF_BUF_UNDERRUN_PROT());
    EXPECT_TRUE(Project().BNBF_DAO());
    // No speed is handed to the recorders at all, not even -1.
    EXPECT_FALSE(recorders.speed.has_value());
}

TEST_F(BurnSettingsTest, SpeedAndWriteMethodFollowTheRecorder)
{
    // A recorder without speeds offers "Maximum", which is -1 for the engine; one without
    // Disk-at-Once offers only Track-at-Once and stores false even when the project had true.
    recorders.selected = recorders.dvdWriter;
    Project().SetBNBF_DAO(true);
    Show();
    EXPECT_EQ(form->DeviceSpeed_cb->count(), 1);
    EXPECT_EQ(form->DeviceSpeed_cb->currentText(), "Maximum");
    EXPECT_EQ(form->NBF_DAO_cb->count(), 1);
    EXPECT_EQ(form->NBF_DAO_cb->currentText(), "Track-at-Once");
    test::Click(form->OKBtn);
    EXPECT_EQ(recorders.speed, -1);
    EXPECT_FALSE(Project().BNBF_DAO());

    // The CD writer reports speeds and Disk-at-Once.
    recorders.selected = recorders.cdWriter;
    Project().SetBNBF_DAO(true);
    // Refills the recorder controls from the newly selected CD writer without reshowing, so the
    // project's DAO value true can now be shown as Disk-at-Once.
    form->UpdateRecorderSettings();
    // The CD writer's speeds fill three entries.
    EXPECT_EQ(form->DeviceSpeed_cb->count(), 3);
    EXPECT_EQ(form->NBF_DAO_cb->currentText(), "Disk-at-Once");
    Show();
    form->DeviceSpeed_cb->setCurrentIndex(2);
    // Index 0 is Track-at-Once, so OK stores the DAO flag as false.
    form->NBF_DAO_cb->setCurrentIndex(0);
    test::Click(form->OKBtn);
    // The speed handed over equals the chosen index, 2.
    EXPECT_EQ(recorders.speed, 2);
    EXPECT_FALSE(Project().BNBF_DAO());
}

TEST_F(BurnSettingsTest, RecorderThatCannotWriteTheMediumChangesNothing)
{
    // The medium is DVD but the only writer is a CD writer, so neither list gets any entries.
    NewProject(model::ProjectTypeIso, model::MediumTypeDvd);
    recorders.selected = recorders.cdWriter; // CD only
    Show();
    EXPECT_EQ(form->DeviceSpeed_cb->count(), 0);
    EXPECT_EQ(form->NBF_DAO_cb->count(), 0);
}

TEST_F(BurnSettingsTest, CopiesAboveTheRangeAreBroughtIntoIt)
{
    // 25 is above this dialog's upper bound of 10; the value is brought into range on showing and
    // saved as 10 on OK.
    Project().SetNumberOfCopies(25);
    Show();
    EXPECT_EQ(form->NumberOfCopies_se->value(), 10);
    test::Click(form->OKBtn);
    EXPECT_EQ(Project().NumberOfCopies(), 10);
}

TEST_F(BurnSettingsTest, NonNumericCopiesKeepTheDialogOpenAndTheProjectUnchanged)
{
    test::MessageRecorder messages;
    Show();
    form->DiskName_ed->setText("Neu");
    // The inputs are empty text, a word and a number far beyond the 32-bit int range. Each is
    // rejected with one error and the dialog stays open and not accepted.
    for (const QString &typed : {QString(), QStringLiteral("zwei"), QStringLiteral("99999999999")}) {
        test::TypeInto(form->NumberOfCopies_se, typed);
        test::Click(form->OKBtn);
        EXPECT_TRUE(form->isVisible());
        EXPECT_NE(form->result(), QDialog::Accepted);
    }
    ASSERT_EQ(messages.requests.size(), 3u);
    EXPECT_EQ(messages.requests[0].text,
              "Sie haben ein unerlaubtes Zeichen in das Feld Anzahl der Kopien geschrieben. Dieses Feld lässt nur "
              "nummerische Werte zu. Bitte besseren Sie den Wert aus.");
    EXPECT_EQ(messages.requests[0].type, platform::TMsgDlgType::mtError);
    // The disk name typed before OK was not saved, so the numeric check runs before any setting is
    // written.
    EXPECT_EQ(Project().DiskName(), "Disk");
    EXPECT_EQ(Project().NumberOfCopies(), 1);
}

TEST_F(BurnSettingsTest, CancelRestoresTheControlsAndTheSpeedOfTheLastShowing)
{
    recorders.selected = recorders.cdWriter;
    Show();
    // Confirming speed index 1 first makes it the saved speed of the last showing, so the cancel
    // below must restore 1 and not the default.
    form->DeviceSpeed_cb->setCurrentIndex(1);
    test::Click(form->OKBtn);
    Show();
    ASSERT_EQ(form->SavedSpeedIndex(), 1);

    form->DiskName_ed->setText("Anders");
    test::Click(form->NBF_SIMULATE_ckb);
    test::Click(form->NBF_VERIFY_ckb);
    test::Click(form->IsTitleDateAdded_ckb);
    test::Click(form->MultiSessionType_group->button(model::MultiSessionNone));
    form->NCITEF_USE_MODE2_cb->setCurrentIndex(1);
    form->DeviceSpeed_cb->setCurrentIndex(2);
    test::TypeInto(form->NumberOfCopies_se, "7");
    // Cancel must undo every change made during this showing: text, check boxes, radio group,
    // combos and the raw copies text.
    test::Click(form->CancelBtn);

    EXPECT_EQ(form->DiskName_ed->text(), "Disk");
    EXPECT_FALSE(form->NBF_SIMULATE_ckb->isChecked());
    EXPECT_FALSE(form->NBF_VERIFY_ckb->isChecked());
    EXPECT_FALSE(form->IsTitleDateAdded_ckb->isChecked());
    // The date-settings button follows the date box back to disabled.
    EXPECT_FALSE(form->TitleDateSettings_bu->isEnabled());
    // Start is restored as the choice from the last showing, not the none picked just before
    // Cancel.
    EXPECT_EQ(form->MultiSessionType_group->checkedId(), model::MultiSessionStart);
    EXPECT_EQ(form->NCITEF_USE_MODE2_cb->currentIndex(), 0);
    EXPECT_EQ(form->DeviceSpeed_cb->currentIndex(), 1);
    EXPECT_EQ(form->NumberOfCopies_se->RawText(), "1");
    // The preview is recomputed from the restored name.
    EXPECT_EQ(form->PreviewDiskName_ed->text(), "Disk");
    EXPECT_EQ(Project().DiskName(), "Disk");
}

TEST_F(BurnSettingsTest, RelaxBoxRuleAppliesOnlyWhenTheUserPicksAFileSystem)
{
    // The stored state is contradictory on purpose: Joliet off while the relax flag is on.
    auto *iso = model::CurrentIsoDataProject();
    iso->SetBNCITEF_USE_JOLIET(false);
    iso->SetBNCITEF_RELAX_JOLIET(true);
    Show();
    // On showing, the relax rule is not applied, so the box stays enabled and checked as stored.
    EXPECT_EQ(form->NCITEF_USE_JOLIET_cb->currentIndex(), 0);
    EXPECT_TRUE(form->NCITEF_RELAX_JOLIET_ckb->isEnabled());
    EXPECT_TRUE(form->NCITEF_RELAX_JOLIET_ckb->isChecked());

    // Moves to the ISO tab so the combo is visible and can take focus and key presses.
    form->Pages_pc->setCurrentIndex(1);
    form->NCITEF_USE_JOLIET_cb->setFocus();
    QTest::keyClick(form->NCITEF_USE_JOLIET_cb, Qt::Key_Down); // "ISO 9960 + Joliet"
    QTest::keyClick(form->NCITEF_USE_JOLIET_cb, Qt::Key_Up);   // "Nur ISO 9960"
    // Only a pick made by the user disables and clears the relax box, even though the combo ends
    // at the same index as before.
    EXPECT_FALSE(form->NCITEF_RELAX_JOLIET_ckb->isEnabled());
    EXPECT_FALSE(form->NCITEF_RELAX_JOLIET_ckb->isChecked());
    test::Click(form->OKBtn);
    // OK writes the cleared relax box, so both flags end false.
    EXPECT_FALSE(iso->BNCITEF_USE_JOLIET());
    EXPECT_FALSE(iso->BNCITEF_RELAX_JOLIET());
}

TEST_F(BurnSettingsTest, PreviewComposesNameDateAndCounterFromTheCheckMarks)
{
    // Fixes today's date for the preview for as long as this object lives.
    settings::ScopedToday today(QDate(2026, 12, 5));
    Show();
    form->DiskName_ed->setText("Backup");
    test::Click(form->IsTitleDateAdded_ckb);
    // The date is appended as _DD_MM_YYYY, e.g. 5 December 2026 gives Backup_05_12_2026.
    EXPECT_EQ(form->PreviewDiskName_ed->text(), "Backup_05_12_2026");
    EXPECT_TRUE(form->TitleDateSettings_bu->isEnabled());

    Project().SetProjectBurnCounter(1);
    test::Click(form->IsTitleCounterAdded_ckb);
    // With the burn counter at 1 the counter part reads _002; it follows the date.
    EXPECT_EQ(form->PreviewDiskName_ed->text(), "Backup_05_12_2026_002");
    test::Click(form->IsTitleDateAdded_ckb);
    // Clearing the date box drops only the date part.
    EXPECT_EQ(form->PreviewDiskName_ed->text(), "Backup_002");
    // The project's switches are untouched until OK.
    EXPECT_FALSE(Project().IsTitleCounterAdded());
    test::Click(form->OKBtn);
    EXPECT_TRUE(Project().IsTitleCounterAdded());
    EXPECT_FALSE(Project().IsTitleDateAdded());
    // The stored disk name keeps only the name, without the date or counter parts.
    EXPECT_EQ(Project().DiskName(), "Backup");
}

TEST_F(BurnSettingsTest, ConfirmedCounterSettingsOutliveACancelledSettingsDialog)
{
    Show();
    test::Click(form->IsTitleCounterAdded_ckb);
    // The handler must be registered before the click that opens the counter dialog modally; it
    // fills in the start value and confirms.
    test::WhenModal<settings::TTitleCounterSettingsForm>([](settings::TTitleCounterSettingsForm *counter) {
        test::TypeInto(counter->TitleCounterStart_se, "7");
        test::Click(counter->OKBtn);
    });
    test::Click(form->TitleCounterSettings_bu); // runs the counter dialog modally
    // The counter dialog's OK writes the start value into the project at once, and the preview
    // shows it as 007.
    EXPECT_EQ(Project().TitleCounterStart(), 7);
    EXPECT_EQ(form->PreviewDiskName_ed->text(), "Disk_007");

    test::Click(form->CancelBtn);
    // Cancelling the settings dialog leaves the confirmed counter start at 7 but reverts the
    // counter box and the project switch.
    EXPECT_EQ(Project().TitleCounterStart(), 7);
    EXPECT_FALSE(Project().IsTitleCounterAdded());
    EXPECT_FALSE(form->IsTitleCounterAdded_ckb->isChecked());
    EXPECT_EQ(form->PreviewDiskName_ed->text(), "Disk");
    // Checking the box again shows the confirmed counter settings.
    Show();
    test::Click(form->IsTitleCounterAdded_ckb);
    EXPECT_EQ(form->PreviewDiskName_ed->text(), "Disk_007");

    // The title dialogs go with their settings dialog.
    ASSERT_NE(TBurnSettingsForm::TitleCounterSettingsForm(), nullptr);
    // Destroying the settings dialog also clears the static accessor for its title counter dialog.
    form.reset();
    EXPECT_EQ(TBurnSettingsForm::TitleCounterSettingsForm(), nullptr);
}

TEST_F(BurnSettingsTest, NameLongerThanTheFileSystemKeepsShowsHowReadersSeeIt)
{
    Show();
    // The read-back field is hidden while the name is read unchanged.
    EXPECT_TRUE(form->DiskNameAsRead_ed->isHidden());
    const QString longName = QStringLiteral("Sicherung der Fotos vom Sommer 2026");
    form->DiskName_ed->setText(longName);
    // The project's default is ISO 9660 with Joliet: sixteen characters.
    EXPECT_EQ(form->PreviewDiskName_ed->text(), longName);
    EXPECT_FALSE(form->DiskNameAsRead_ed->isHidden());
    // Joliet keeps case but only sixteen characters.
    EXPECT_EQ(form->DiskNameAsRead_ed->text(), "Sicherung der Fo");
    form->NCITEF_USE_JOLIET_cb->setCurrentIndex(0);
    // Index 0 is ISO 9660 only; the combo's click handler is also called directly, as a user pick
    // would call it.
    form->NCITEF_USE_JOLIET_cbClick(0);
    // ISO 9660 upper-cases the name, turns spaces into underscores and cuts it to 32 characters.
    EXPECT_EQ(form->DiskNameAsRead_ed->text(), "SICHERUNG_DER_FOTOS_VOM_SOMMER_2");
    form->DiskName_ed->setText("Kurz");
    EXPECT_FALSE(form->DiskNameAsRead_ed->isHidden()); // "KURZ" is not "Kurz"
    form->DiskName_ed->setText("KURZ_2026");
    // KURZ_2026 is read back unchanged, so the field hides again.
    EXPECT_TRUE(form->DiskNameAsRead_ed->isHidden());

    NewProject(model::ProjectTypeUdf, model::MediumTypeDvd);
    Show(model::ProjectTypeUdf);
    form->DiskName_ed->setText(longName);
    // UDF keeps this long name whole, so nothing is shown.
    EXPECT_TRUE(form->DiskNameAsRead_ed->isHidden());
}

} // namespace
