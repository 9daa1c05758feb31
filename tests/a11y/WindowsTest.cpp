// SPDX-License-Identifier: GPL-2.0-or-later
// Every window of the program, shown on the offscreen platform, as a screen reader meets it.
#include "AccessibilityCheck.h"
#include "AskNoMoreBox.h"
#include "Burn.h"
#include "BurnSettingsISO.h"
#include "BurnStructure.h"
#include "ChangeDevice.h"
#include "ChangeMedium.h"
#include "CreateProfile.h"
#include "DetailsBurnStructure.h"
#include "EngineRecorderChoice.h"
#include "EraseMedium.h"
#include "EventOutput.h"
#include "EventSettings.h"
#include "FakeLibrary.h"
#include "Main.h"
#include "MessageDialog.h"
#include "MessageRecorder.h"
#include "NewProjectSettings.h"
#include "ProfileManager.h"
#include "ProfileSettings.h"
#include "ProjectClasses.h"
#include "RenameFileName.h"
#include "Requester.h"
#include "SelectedItems.h"
#include "SortBurnStructure.h"
#include "SortRequester.h"
#include "TitleCounterSettings.h"
#include "TitleDateSettings.h"
#include "TrackSelection.h"
#include "WaitCD.h"
#include "WaitForDisk.h"

#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

namespace quenda::test {
namespace {

// Windows of other folders that do not pass yet. Each is taken off this list once its
// problems are fixed; until then its problems are printed and the test is skipped.
const std::set<std::string> kPending = {};

void Check(QWidget *window)
{
    ASSERT_TRUE(window->isVisible());
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!kPending.count(name)) {
        ExpectAccessible(window);
        return;
    }
    const QStringList problems = AccessibilityProblems(window);
    for (const QString &problem : problems)
        std::cout << "  " << name << ": " << problem.toStdString() << "\n";
    if (problems.isEmpty())
        ADD_FAILURE() << name << " passes now: take it off the pending list.";
    else
        GTEST_SKIP() << problems.size() << " known problems, listed above";
}

class Windows : public ::testing::Test
{
protected:
    Windows()
    {
        profiles::SetEventMessagesFile(QStringLiteral(QUENDA_TEST_SOURCE_DIR "/data/XML/EventMessages.xml"));
        profiles::LoadEventMessages();
    }
    ~Windows() override { profiles::FreeEventMessages(); }

    // A plain owner for the dialogs, with a profile in use.
    struct Owner
    {
        Owner()
        {
            window.setWindowTitle(QStringLiteral("Quenda"));
            profiles::LoadUserSettings(&window);
        }
        ~Owner() { profiles::FreeCurrentProfile(); }
        QMainWindow window;
    };

    // Each dialog shown in turn (every page of the burn settings), then all of them freed.
    static void ExpectDialogsAccessible(std::vector<std::unique_ptr<QDialog>> &dialogs)
    {
        for (const std::unique_ptr<QDialog> &dialog : dialogs) {
            SCOPED_TRACE(dialog->metaObject()->className());
            dialog->show();
            if (auto *settings = qobject_cast<settings::TBurnSettingsForm *>(dialog.get())) {
                for (int page = 0; page < settings->Pages_pc->count(); ++page) {
                    settings->Pages_pc->setCurrentIndex(page);
                    ExpectAccessible(dialog.get());
                }
            } else {
                ExpectAccessible(dialog.get());
            }
            dialog->hide();
        }
        dialogs.clear();
    }

    FakeLibrary fake;
    MessageRecorder messages;
};

TEST_F(Windows, MainWindowWithStartFrame)
{
    app::TMainForm form;
    form.show();
    Check(&form);
}

TEST_F(Windows, MainWindowWithRequester)
{
    app::TMainForm form;
    form.show();
    form.ShowRequester();
    ASSERT_EQ(form.CurrentFrameName(), QStringLiteral("Requester_fr"));
    Check(&form);
}

// The main window with each frame of the tasks, as the tasks show them.
TEST_F(Windows, MainWindowWithEachFrame)
{
    struct Form : app::TMainForm
    {
        using app::TMainForm::ShowNextFrame;
    } form;
    form.show();
    model::TProjectWrapper *projects = form.ProjectWrapper();
    projects->New(model::ProjectTypeIso, model::MediumTypeCd);
    form.ShowNextFrame(QStringLiteral("Start_fr")); // the editor (express)
    // (The burn frame starts a burn when shown; it is checked on its own below.)
    for (const char *name : {"BurnStructure_fr", "ExpSettings_fr", "ExpContinue_fr", "Image_fr"}) {
        SCOPED_TRACE(name);
        form.ShowFrame(form.EnsureFrame(QString::fromLatin1(name)));
        ASSERT_EQ(form.CurrentFrameName(), QString::fromLatin1(name));
        ExpectAccessible(&form);
    }
    form.ShowFrame(form.EnsureFrame(QStringLiteral("BurnStructure_fr")));
    form.ShowRequester();
    ExpectAccessible(&form);
    projects->Close();
}

// The dialogs of the tasks and of the editor's project menu, each as its owner shows it.
TEST_F(Windows, TaskDialogs)
{
    app::TMainForm form;
    form.show();
    engine::TBurnFunctionality &engine = *form.BurnFunctionality();
    settings::TEngineRecorderChoice recorders(&engine);
    form.ProjectWrapper()->New(model::ProjectTypeIso, model::MediumTypeCd);
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<settings::TExpressSettingsForm>(&form));
    dialogs.push_back(std::make_unique<settings::TProSettingsForm>(&form));
    dialogs.push_back(std::make_unique<engine::TChangeDeviceForm>(engine, &form, &form));
    dialogs.push_back(std::make_unique<engine::TChangeMediumForm>(&form));
    dialogs.push_back(std::make_unique<engine::TEraseMediumForm>(&engine, &form));
    dialogs.push_back(std::make_unique<engine::TErasingMediumForm>(&form, 30));
    for (int type : {model::ProjectTypeIso, model::ProjectTypeUdf, model::ProjectTypeUdfIso})
        dialogs.push_back(settings::CreateBurnSettingsForm(type, &recorders, &form));
    ExpectDialogsAccessible(dialogs);
    form.ProjectWrapper()->Close();
}

// The waiting windows and the small dialogs the engine and the settings open on the way.
TEST_F(Windows, WaitingAndEngineDialogs)
{
    app::TMainForm form;
    form.show();
    engine::TBurnFunctionality &engine = *form.BurnFunctionality();
    form.ProjectWrapper()->New(model::ProjectTypeIso, model::MediumTypeCd);
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<engine::TWaitCDForm>(&form, QStringLiteral("Bitte warten"), [] {}));
    dialogs.push_back(
        std::make_unique<engine::TWaitForDiskForm>(engine, QStringLiteral("Legen Sie eine Disk ein."), &form));
    auto tracks = std::make_unique<engine::TTrackSelectionForm>(&form);
    tracks->AddRow({1, 4096, QStringLiteral("Daten")});
    tracks->AddRow({2, 8192, QStringLiteral("Daten")});
    dialogs.push_back(std::move(tracks));
    dialogs.push_back(std::make_unique<settings::TTitleCounterSettingsForm>(&form));
    dialogs.push_back(std::make_unique<settings::TTitleDateSettingsForm>(&form));
    // The wait box of an addition or an opening: a message box with Cancel only.
    platform::MessageRequest wait;
    wait.text = QStringLiteral("Bitte warten Sie, bis die von Ihnen ausgewählten Dateien hinzugefügt wurden.");
    wait.type = platform::TMsgDlgType::mtInformation;
    wait.buttons = platform::mbCancel;
    wait.parent = &form;
    dialogs.push_back(platform::CreateMessageDialog(wait));
    ExpectDialogsAccessible(dialogs);
    form.ProjectWrapper()->Close();
}

// The editor's dialogs, opened on the editor of a shown main window.
TEST_F(Windows, EditorDialogs)
{
    app::TMainForm form;
    form.show();
    form.ProjectWrapper()->New(model::ProjectTypeIso, model::MediumTypeCd);
    auto *structure = qobject_cast<editor::TBurnStructure_fr *>(form.EnsureFrame(QStringLiteral("BurnStructure_fr")));
    ASSERT_NE(structure, nullptr);
    form.ShowFrame(structure);
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<editor::TSortBurnStructure_fo>(&form));
    dialogs.push_back(std::make_unique<editor::TDetailsBurnStructure_fo>(*structure, &form));
    dialogs.push_back(std::make_unique<editor::TSelectedItems_fo>(*structure, &form));
    ExpectDialogsAccessible(dialogs);
    form.ProjectWrapper()->Close();
}

TEST_F(Windows, BurnFrame)
{
    engine::TBurn_fr frame(nullptr);
    frame.setWindowTitle(QStringLiteral("Burn_fr"));
    frame.show();
    Check(&frame);
}

TEST_F(Windows, Requester)
{
    editor::TRequester_fr requester;
    requester.setWindowTitle(QStringLiteral("Requester_fr"));
    requester.show();
    Check(&requester);
    // The other view styles and the hidden tree keep the window accessible.
    requester.LargeIcons_mi->trigger();
    requester.ShowTree_mi->trigger();
    Check(&requester);
}

TEST_F(Windows, SortRequester)
{
    editor::TSortRequester_fo dialog(nullptr, 2, false);
    dialog.show();
    Check(&dialog);
}

TEST_F(Windows, RenameFileName)
{
    editor::TRenameFileNameForm dialog;
    dialog.show();
    Check(&dialog);
}

TEST_F(Windows, ProfileManager)
{
    Owner owner;
    profiles::TProfileManagerForm form(&owner.window);
    ASSERT_TRUE(form.FormShow());
    form.show();
    Check(&form);
}

TEST_F(Windows, CreateProfile)
{
    profiles::TCreateProfileForm form;
    form.show();
    Check(&form);
}

TEST_F(Windows, EventSettings)
{
    Owner owner;
    profiles::TEventSettingsForm form(&owner.window);
    form.FormShow(0);
    form.show();
    Check(&form);
}

TEST_F(Windows, AskNoMoreBox)
{
    platform::MessageRequest request;
    request.text = profiles::EventMessage(3).Text;
    request.type = profiles::EventMessage(3).MsgType;
    request.buttons = platform::mbYes | platform::mbNo;
    std::unique_ptr<QMessageBox> box = profiles::CreateAskNoMoreDialog(request);
    box->show();
    Check(box.get());
}

} // namespace
} // namespace quenda::test
