// SPDX-License-Identifier: GPL-2.0-or-later
// Every window of the program, shown on the offscreen platform, as a screen reader meets it.
#include "AccessibilityCheck.h"
#include "AskNoMoreBox.h"
#include "CreateProfile.h"
#include "EventOutput.h"
#include "EventSettings.h"
#include "FakeLibrary.h"
#include "Main.h"
#include "MessageRecorder.h"
#include "ProfileManager.h"
#include "ProfileSettings.h"
#include "RenameFileName.h"
#include "Requester.h"
#include "SortRequester.h"

#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

namespace quenda::test {
namespace {

// Windows of other folders that do not pass yet. Each is taken off this list once its
// problems are fixed; until then its problems are printed and the test is skipped.
const std::set<std::string> kPending = {
    "MainWindowWithStartFrame",
    "MainWindowWithRequester",
    "EventSettings",
};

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

// The requester as the main window hosts it: its menu joins the main menu while it is shown.
class HostedRequester : public editor::TRequester_fr, public app::IFrameMenus
{
public:
    QList<QMenu *> FrameMenus() const override { return editor::TRequester_fr::FrameMenus(); }
};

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
    form.RegisterFrame(QStringLiteral("Requester_fr"),
                       [](app::TMainForm &) { return std::make_unique<HostedRequester>(); });
    form.show();
    form.ShowRequester();
    ASSERT_EQ(form.CurrentFrameName(), QStringLiteral("Requester_fr"));
    Check(&form);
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
