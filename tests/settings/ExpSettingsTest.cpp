// SPDX-License-Identifier: GPL-2.0-or-later
#include "ExpSettings.h"

#include "ExpContinue.h"
#include "MessageRecorder.h"
#include "NewProjectSettings.h"
#include "NumericFields.h"
#include "SettingsTestSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace quenda;
using settings::TExpSettings_fr;

namespace {

// Fixture for the express-mode settings frame. The frame is built and shown on first use; the fake
// host records each navigation call as a string.
class ExpSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { wrapper.New(model::ProjectTypeIso, model::MediumTypeCd); }
    TExpSettings_fr &Frame()
    {
        if (!frame) {
            frame = std::make_unique<TExpSettings_fr>(&host, &recorders);
            frame->show();
        }
        return *frame;
    }
    model::TProject &Project() { return *model::CurrentProject(); }
    // Adds one folder entry so that the compilation is not empty; without it Burn stops at the
    // empty-compilation check.
    void AddFile()
    {
        Project().ProjectTree().AddChild(model::TFileInfo::CreateFolderEntry("Fotos", QDateTime::currentDateTime()));
    }

    model::TProjectWrapper wrapper;
    test::FakeRecorders recorders;
    test::FakeHost host;
    // Declared last, so the frame is destroyed before the fake host and recorders it was given.
    std::unique_ptr<TExpSettings_fr> frame;
};

TEST_F(ExpSettingsTest, WithoutARecorderTheListStartsWithKeinRekorderAndNothingIsHandedOver)
{
    test::MessageRecorder messages;
    AddFile();
    TExpSettings_fr &f = Frame();
    // With no recorder selected, a "Kein Rekorder" entry comes first, followed by the three
    // CD-capable recorders.
    ASSERT_EQ(f.Device_cb->count(), 4); // "Kein Rekorder" and the three CD-capable recorders
    EXPECT_EQ(f.Device_cb->currentText(), "Kein Rekorder");
    EXPECT_FALSE(f.DeviceSpeed_cb->isEnabled());
    EXPECT_FALSE(f.NBF_DAO_cb->isEnabled());

    f.DiskName_ed->setText("Urlaub");
    test::TypeInto(f.NumberOfCopies_se, "3");
    // Burn saves the fields first and only then finds there is no recorder: one message, no select
    // call, no host call.
    test::Click(f.Burn_bu);
    // The settings are saved, but with no recorder there is nothing to burn on.
    EXPECT_EQ(Project().DiskName(), "Urlaub");
    EXPECT_EQ(Project().NumberOfCopies(), 3);
    EXPECT_TRUE(recorders.selectCalls.empty());
    EXPECT_FALSE(recorders.speed.has_value());
    EXPECT_EQ(messages.Texts(), QStringList{"Bitte wählen Sie einen Rekorder aus, um fortfahren zu können."});
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(ExpSettingsTest, ChoosingARecorderHandsItOverAndDropsKeinRekorder)
{
    AddFile();
    // Emptying daoDrives leaves only Track-at-Once, so the stored DAO true must come back as
    // false.
    recorders.daoDrives.clear(); // the CD writer cannot write Disk-at-Once here
    Project().SetBNBF_DAO(true);
    TExpSettings_fr &f = Frame();
    // Index 1 is the CD writer, because index 0 is still the placeholder. The change handler is
    // then called directly.
    f.Device_cb->setCurrentIndex(1);
    f.Device_cbChange();
    EXPECT_TRUE(f.DeviceSpeed_cb->isEnabled());
    EXPECT_EQ(f.NBF_DAO_cb->count(), 1);
    EXPECT_EQ(f.DeviceSpeed_cb->count(), 3);
    f.DeviceSpeed_cb->setCurrentIndex(1);

    test::Click(f.Burn_bu);
    // After handing over, the placeholder is gone and the CD writer is at index 0.
    EXPECT_EQ(f.Device_cb->itemText(0), recorders.cdWriter->Caption);
    EXPECT_EQ(f.Device_cb->currentIndex(), 0);
    ASSERT_EQ(recorders.selectCalls.size(), 1u);
    EXPECT_EQ(recorders.selectCalls[0].first, recorders.cdWriter);
    EXPECT_FALSE(recorders.selectCalls[0].second); // watching may resume
    // The recorders get the chosen index, 1, while the project stores that position minus one, 0.
    EXPECT_EQ(recorders.speed, 1);
    EXPECT_EQ(Project().Speed(), 0); // position - 1
    EXPECT_FALSE(Project().BNBF_DAO());
    // The host is told of the recorder first and then asked for the next frame.
    EXPECT_EQ(host.calls, (QStringList{"recorder:1", "next:ExpSettings_fr"}));

    // The next fill finds the engine's recorder and needs no placeholder.
    f.FillRecorderList();
    EXPECT_EQ(f.Device_cb->currentText(), recorders.cdWriter->Caption);
}

TEST_F(ExpSettingsTest, ImageRecorderOrMaximumSpeed)
{
    recorders.selected = recorders.imageRecorder;
    TExpSettings_fr &f = Frame();
    EXPECT_EQ(f.Device_cb->currentText(), "Image Recorder");
    EXPECT_FALSE(f.DeviceSpeed_cb->isEnabled());
    EXPECT_FALSE(f.NBF_DAO_st->isEnabled());

    // The fake maps the DVD writer to its index in the CD list.
    f.Device_cb->setCurrentIndex(recorders.IndexOfMediumRecorder(engine::mtCD, recorders.dvdWriter));
    f.Device_cbChange();
    EXPECT_EQ(f.DeviceSpeed_cb->currentText(), "Maximum");
    // Saving the settings alone is enough to hand over -1 for Maximum.
    f.SaveProjectSettings();
    EXPECT_EQ(recorders.speed, -1);
}

TEST_F(ExpSettingsTest, MultisessionBoxWritesAtOnceAndBackSavesToo)
{
    Project().SetBNBF_CLOSE_SESSION(false);
    TExpSettings_fr &f = Frame();
    EXPECT_FALSE(f.NBF_CLOSE_SESSION_cbx->isChecked());
    // This box writes to the project on the click itself, with no Burn or Back needed.
    test::Click(f.NBF_CLOSE_SESSION_cbx);
    EXPECT_TRUE(Project().BNBF_CLOSE_SESSION());

    test::Click(f.NBF_VERIFY_cbx);
    // Back also saves the settings before asking the host for the previous frame.
    test::Click(f.Back_bu);
    EXPECT_TRUE(Project().BNBF_VERIFY());
    EXPECT_EQ(host.calls, QStringList{"previous:ExpSettings_fr"});
}

TEST_F(ExpSettingsTest, BadCopiesOrAnEmptyCompilationKeepTheFrame)
{
    test::MessageRecorder messages;
    recorders.selected = recorders.cdWriter;
    TExpSettings_fr &f = Frame();
    f.DiskName_ed->setText("Neu");
    test::TypeInto(f.NumberOfCopies_se, "1x");
    // Back and Burn both refuse the bad copies value with one message each, save nothing and keep
    // the raw text.
    test::Click(f.Back_bu);
    test::Click(f.Burn_bu);
    EXPECT_EQ(Project().DiskName(), "Disk"); // nothing saved
    EXPECT_EQ(f.NumberOfCopies_se->RawText(), "1x");

    test::TypeInto(f.NumberOfCopies_se, "2");
    test::Click(f.Burn_bu);
    // With valid copies, Burn saves before it checks the compilation, which then stops it with the
    // third message.
    EXPECT_EQ(Project().DiskName(), "Neu"); // saved before the check of the compilation
    ASSERT_EQ(messages.requests.size(), 3u);
    EXPECT_TRUE(messages.requests[0].text.contains("in das Feld Anzahl der Kopien geschrieben"));
    EXPECT_EQ(messages.requests[1].text, messages.requests[0].text);
    EXPECT_TRUE(messages.requests[2].text.startsWith("Ihre Zusammenstellung enthält keine Dateien oder Ordner."));
    // No navigation happens in either case.
    EXPECT_TRUE(host.calls.filter("next:").isEmpty());
    EXPECT_TRUE(host.calls.filter("previous:").isEmpty());
}

TEST(ExpContinueTest, EachItemAsksTheMainWindowForItsStep)
{
    test::FakeHost host;
    settings::TExpContinue_fr frame(&host);
    frame.show();
    // Item 0 is preselected.
    EXPECT_EQ(frame.Continue_group->checkedId(), 0);
    // Items in screen order and the main window's codes for them.
    const int expected[] = {0, 4, 1, 2, 3};
    for (int item = 0; item < 5; ++item) {
        test::Click(frame.Continue_group->button(item));
        test::Click(frame.Next_bu);
    }
    EXPECT_EQ(host.calls, (QStringList{"continue:0", "continue:4", "continue:1", "continue:2", "continue:3"}));
    for (int item = 0; item < 5; ++item)
        EXPECT_EQ(settings::TExpContinue_fr::ChoiceOfItem(item), expected[item]);
}

TEST(NewProjectSettingsTest, DialogsKeepTheirChoiceAndReportTheIndexes)
{
    settings::TProSettingsForm pro;
    EXPECT_EQ(pro.windowTitle(), "Profimodus - Einstellungen");
    // The handler runs once the dialog is modal; it picks medium 1 and project type 2 and
    // confirms.
    test::WhenModal<settings::TProSettingsForm>([](settings::TProSettingsForm *dialog) {
        dialog->MediumType_cb->setCurrentIndex(1);
        dialog->ProjectType_cb->setCurrentIndex(2);
        test::Click(dialog->OK_bu);
    });
    EXPECT_EQ(pro.exec(), QDialog::Accepted);
    EXPECT_EQ(pro.MediumType(), 1);
    EXPECT_EQ(pro.ProjectType(), 2);
    test::WhenModal<settings::TProSettingsForm>([](settings::TProSettingsForm *dialog) {
        // On the next exec, focus starts on the medium combo.
        EXPECT_EQ(dialog->focusWidget(), dialog->MediumType_cb);
        test::Click(dialog->Cancel_bu);
    });
    EXPECT_EQ(pro.exec(), QDialog::Rejected);
    // Cancel keeps the indexes from the last accepted run.
    EXPECT_EQ(pro.ProjectType(), 2);

    settings::TExpressSettingsForm express;
    EXPECT_EQ(express.windowTitle(), "Expressmodus Einstellungen");
    EXPECT_EQ(express.MediumType(), 0);
    // The express dialog has a single combo, for the medium, which starts at 0.
    EXPECT_EQ(express.findChildren<QComboBox *>().size(), 1);
}

} // namespace
