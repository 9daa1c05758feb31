// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProfileManager.h"

#include "CreateProfile.h"
#include "ProfileSettings.h"
#include "ProfilesTestSupport.h"
#include "XmlDocument.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace quenda::profiles::test {
namespace {

namespace pf = quenda::platform;

// Error text expected from each action, and from F2, when no list row is selected.
const QString kNoSelection =
    QStringLiteral("Es ist kein Profil selektiert. Bitte wählen Sie ein Profil aus der Liste.");
// Text expected both for a new profile and for a rename whose name matches an existing profile
// exactly.
const QString kDuplicate = QStringLiteral("Es existiert bereits ein Profil mit diesem Namen.");

// Fixture whose form starts over a settings file holding three profiles, with one of them in use,
// so tests can tell the default apart from the profile in use.
class ProfileManagerTest : public ProfilesTest
{
protected:
    // Three profiles: "Default" (default), "Kind" in use, "Gast".
    void SetUp() override
    {
        ProfilesTest::SetUp();
        LoadUserSettings(nullptr);
        // Each pass renames the same current profile and saves it. The file then lists Default,
        // Kind and Gast in that order, each with the same default contents, and Default as the
        // default.
        for (const char *name : {"Default", "Kind", "Gast"}) {
            CurrentProfile()->ProfileName = QLatin1String(name);
            ASSERT_TRUE(SaveCurrentProfile(nullptr));
        }
        // Loading Kind makes the profile in use differ from the default, which the delete and
        // rename tests rely on.
        ASSERT_TRUE(LoadProfile(QStringLiteral("Kind")));
        m_form = std::make_unique<TProfileManagerForm>();
    }
    void TearDown() override
    {
        m_form.reset();
        ProfilesTest::TearDown();
    }

    void Open()
    {
        // ASSERT in a void helper returns only from Open, so a failing FormShow is recorded but
        // the calling test goes on.
        ASSERT_TRUE(m_form->FormShow());
        m_form->show();
    }
    QTreeWidget *List() const { return m_form->findChild<QTreeWidget *>(QStringLiteral("Profile_lv")); }
    void Click(const char *name) const
    {
        auto *button = m_form->findChild<QPushButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QTreeWidgetItem *Row(const QString &name) const
    {
        // Exact match on column 0, the name column; returns null when no row has that name, which
        // lets the delete test see that a row is gone.
        const QList<QTreeWidgetItem *> rows = List()->findItems(name, Qt::MatchExactly, 0);
        return rows.isEmpty() ? nullptr : rows.constFirst();
    }
    void Select(const QString &name) const { List()->setCurrentItem(Row(name)); }
    // Name and default marker of each top-level row in list order; column 1 holds the marker,
    // which the tests compare with "Ja" and "Nein".
    std::vector<std::pair<QString, QString>> Rows() const
    {
        std::vector<std::pair<QString, QString>> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            rows.emplace_back(List()->topLevelItem(i)->text(0), List()->topLevelItem(i)->text(1));
        return rows;
    }
    // Reads the default attribute from the file on disk, to check what was persisted rather than
    // what the list shows.
    QString FileDefault() const
    {
        return pf::LoadXmlFile(SettingsFile()).documentElement().attribute(QStringLiteral("default"));
    }
    // Profile names in file order, read from disk, so the tests see what Close actually wrote.
    QStringList FileProfiles() const
    {
        const QDomDocument document = pf::LoadXmlFile(SettingsFile());
        QStringList names;
        for (QDomElement e = document.documentElement().firstChildElement(QStringLiteral("Profile")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Profile")))
            names << e.attribute(QStringLiteral("name"));
        return names;
    }
    // Runs the create-profile dialog with a typed name and OK.
    void CreateProfile(const QString &name)
    {
        // The create dialog is modal, so the Click below blocks in its event loop; this zero-delay
        // timer runs inside that loop. It types the name, presses OK, records whether the dialog
        // stayed open and whether the name is selected, and rejects a dialog still open so that
        // Click can return.
        QTimer::singleShot(0, [this, name] {
            auto *form = qobject_cast<TCreateProfileForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            auto *edit = form->findChild<QLineEdit *>(QStringLiteral("ProfileName_ed"));
            edit->setText(name);
            form->OK_buClick();
            m_createRefused = form->isVisible();
            m_nameSelected = edit->selectedText() == name;
            if (form->isVisible())
                form->reject();
        });
        Click("CreateProfile_bu");
    }

    std::unique_ptr<TProfileManagerForm> m_form;
    bool m_createRefused = false; // the create dialog stayed open
    // True when, after OK, the dialog's edit has exactly the typed name selected, ready for typing
    // anew.
    bool m_nameSelected = false;
};

// Opening the manager first saves the profile in use: a width changed only in memory survives
// reject and a reload of Kind. The list shows all profiles in file order, marks only Default and
// selects the profile in use.
TEST_F(ProfileManagerTest, ShowingSavesTheProfileInUseAndListsAll)
{
    CurrentProfile()->Requester_tvWidth = 321;
    Open();
    EXPECT_EQ(Rows(), (std::vector<std::pair<QString, QString>>{{QStringLiteral("Default"), QStringLiteral("Ja")},
                                                                {QStringLiteral("Kind"), QStringLiteral("Nein")},
                                                                {QStringLiteral("Gast"), QStringLiteral("Nein")}}));
    EXPECT_EQ(List()->currentItem(), Row(QStringLiteral("Kind")));
    EXPECT_TRUE(Row(QStringLiteral("Kind"))->isSelected());
    // reject closes the form without Close_bu, so the reload proves that the save happened when
    // the form was shown.
    m_form->reject();
    ASSERT_TRUE(LoadProfile(QStringLiteral("Kind")));
    EXPECT_EQ(CurrentProfile()->Requester_tvWidth, 321);
}

// Each of the four actions, and F2 on the list, reports the no-selection error once, giving five
// errors in all, and the form stays open.
TEST_F(ProfileManagerTest, ActionsNeedASelectedProfile)
{
    Open();
    List()->clearSelection();
    for (const char *button : {"SetProfileAsDefault_bu", "RenameProfile_bu", "DeleteProfile_bu", "UseProfile_bu"}) {
        SCOPED_TRACE(button);
        const size_t before = Messages().size();
        Click(button);
        ASSERT_EQ(Messages().size(), before + 1);
        EXPECT_EQ(Messages().back().text, kNoSelection);
        EXPECT_EQ(Messages().back().type, pf::TMsgDlgType::mtError);
    }
    QTest::keyClick(List(), Qt::Key_F2);
    EXPECT_EQ(Messages().back().text, kNoSelection);
    EXPECT_EQ(Messages().size(), 5u);
    EXPECT_TRUE(m_form->isVisible());
}

// Answer(mrNo) makes the first question be refused, so Gast stays "Nein". The second click asks
// again with Yes and No and this time moves the marker from Default to Gast. A click on the
// profile that is already default asks nothing, and Close writes Gast as default to the file.
TEST_F(ProfileManagerTest, MakingDefaultLastsAfterClosing)
{
    Open();
    Select(QStringLiteral("Gast"));
    Answer(pf::mrNo);
    Click("SetProfileAsDefault_bu");
    EXPECT_EQ(Row(QStringLiteral("Gast"))->text(1), QStringLiteral("Nein"));

    Click("SetProfileAsDefault_bu");
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1].buttons, pf::mbYes | pf::mbNo);
    EXPECT_EQ(Row(QStringLiteral("Gast"))->text(1), QStringLiteral("Ja"));
    EXPECT_EQ(Row(QStringLiteral("Default"))->text(1), QStringLiteral("Nein"));

    Click("SetProfileAsDefault_bu"); // already default: no question
    EXPECT_EQ(Messages().size(), 2u);

    Click("Close_bu");
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(FileDefault(), QStringLiteral("Gast"));
}

// Names are compared case-sensitively: "Gast" is refused as a duplicate and a name of only spaces
// as empty, each with its own error. "gast" is accepted as a fourth profile and is added after the
// existing ones.
TEST_F(ProfileManagerTest, CreatingComparesNamesExactlyAndRefusesEmptyOnes)
{
    Open();
    // Every refusal keeps the dialog open with the name selected for typing anew.
    CreateProfile(QStringLiteral("Gast"));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, kDuplicate);
    EXPECT_TRUE(m_createRefused);
    EXPECT_TRUE(m_nameSelected);

    CreateProfile(QStringLiteral("   "));
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1].text, QStringLiteral("Bitte geben Sie einen Namen für das Profil ein."));
    EXPECT_TRUE(m_createRefused);
    EXPECT_TRUE(m_nameSelected);

    CreateProfile(QStringLiteral("gast"));
    EXPECT_FALSE(m_createRefused);
    EXPECT_EQ(Messages().size(), 2u);
    // The new profile becomes the current row but is not marked as default.
    EXPECT_EQ(List()->currentItem(), Row(QStringLiteral("gast")));
    EXPECT_EQ(Row(QStringLiteral("gast"))->text(1), QStringLiteral("Nein"));

    Click("Close_bu");
    EXPECT_EQ(FileProfiles(), (QStringList{QStringLiteral("Default"), QStringLiteral("Kind"), QStringLiteral("Gast"),
                                           QStringLiteral("gast")}));
    ASSERT_TRUE(LoadProfile(QStringLiteral("gast")));
    // The new profile was stored with default settings: loading it equals a fresh TProfile that
    // differs only in its name.
    TProfile expected;
    expected.ProfileName = QStringLiteral("gast");
    EXPECT_EQ(*CurrentProfile(), expected);
}

// Delete refuses the default and the profile in use, each with its own message. For any other
// profile it asks first: No keeps the row, the next click removes it, and Close writes the list
// without it.
TEST_F(ProfileManagerTest, DeletingRefusesTheDefaultAndTheProfileInUse)
{
    Open();
    Select(QStringLiteral("Default"));
    Click("DeleteProfile_bu");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].text.startsWith(QStringLiteral("Das ausgewählte Profil ist das Default-Profil.")));

    Select(QStringLiteral("Kind"));
    Click("DeleteProfile_bu");
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_TRUE(Messages()[1].text.contains(QStringLiteral("wird gerade verwendet")));

    Select(QStringLiteral("Gast"));
    Answer(pf::mrNo);
    Click("DeleteProfile_bu");
    EXPECT_EQ(Messages().back().text, QStringLiteral("Möchten Sie das Profil wirklich entgültig löschen?"));
    EXPECT_NE(Row(QStringLiteral("Gast")), nullptr);
    // This time the question is not refused, and the row disappears from the list.
    Click("DeleteProfile_bu");
    EXPECT_EQ(Row(QStringLiteral("Gast")), nullptr);

    Click("Close_bu");
    EXPECT_EQ(FileProfiles(), (QStringList{QStringLiteral("Default"), QStringLiteral("Kind")}));
}

TEST_F(ProfileManagerTest, RenamingKeepsDefaultAndProfileInUseConsistent)
{
    // "Kind" becomes default too, so one rename touches both.
    Open();
    Select(QStringLiteral("Kind"));
    Click("SetProfileAsDefault_bu");

    // A taken name is refused, the old caption returns and editing starts again.
    Click("RenameProfile_bu");
    // The inline editor lives in the list's viewport. QPointer becomes null once that editor is
    // destroyed, which the wait below uses to tell the old editor from a new one.
    QPointer<QLineEdit> firstEditor = List()->viewport()->findChild<QLineEdit *>();
    ASSERT_FALSE(firstEditor.isNull());
    // The editor carries an accessible name, so screen readers can announce what is being edited.
    EXPECT_EQ(firstEditor->accessibleName(), QStringLiteral("Profilname"));
    firstEditor->setText(QStringLiteral("Gast"));
    QTest::keyClick(firstEditor, Qt::Key_Return);
    // The duplicate error may arrive after the key event returns, so the test waits up to two
    // seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Messages().back().text == kDuplicate; }, 2000));
    // Row 1 is Kind again: the refused name did not stay in the caption.
    EXPECT_EQ(Rows()[1].first, QStringLiteral("Kind"));
    QLineEdit *secondEditor = nullptr;
    // Waits for the first editor to be gone and a new one to exist, which shows that the refusal
    // reopened editing on the same row.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            secondEditor = List()->viewport()->findChild<QLineEdit *>();
            return firstEditor.isNull() && secondEditor;
        },
        2000))
        << "F2 should have reopened the editor";
    // The reopened editor starts from the old name, not from the refused one.
    EXPECT_EQ(secondEditor->text(), QStringLiteral("Kind"));
    // Escape ends editing with no change; processEvents lets the editor close before the row text
    // is set directly.
    QTest::keyClick(secondEditor, Qt::Key_Escape);
    QApplication::processEvents();

    // Setting the item text directly counts as a rename. The profile in use takes the new name at
    // once, and Close writes it both as default and in Kind's old place.
    Row(QStringLiteral("Kind"))->setText(0, QStringLiteral("Kinder"));
    EXPECT_EQ(CurrentProfile()->ProfileName, QStringLiteral("Kinder"));
    Click("Close_bu");
    EXPECT_EQ(FileDefault(), QStringLiteral("Kinder"));
    EXPECT_EQ(FileProfiles(),
              (QStringList{QStringLiteral("Default"), QStringLiteral("Kinder"), QStringLiteral("Gast")}));

    // The profile in use is written back under its new name, not as a fourth profile.
    ASSERT_TRUE(SaveCurrentProfile(nullptr));
    EXPECT_EQ(FileProfiles().size(), 3);
    // A fresh load of the user settings picks Kinder, so the stored default name followed the
    // rename.
    FreeCurrentProfile();
    LoadUserSettings(nullptr);
    EXPECT_EQ(CurrentProfile()->ProfileName, QStringLiteral("Kinder"));
}

// Choosing the profile already in use closes the form without notifying the views. Choosing
// another loads it, notifies the views once and shows no message.
TEST_F(ProfileManagerTest, UsingAProfileLoadsItAndTellsTheViews)
{
    int notified = 0;
    SetProfileChangedHandler([&notified] { ++notified; });
    Open();
    Select(QStringLiteral("Kind"));
    Click("UseProfile_bu");
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(notified, 0) << "the profile in use was chosen again";

    Open();
    Select(QStringLiteral("Gast"));
    Click("UseProfile_bu");
    EXPECT_EQ(CurrentProfile()->ProfileName, QStringLiteral("Gast"));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace quenda::profiles::test
