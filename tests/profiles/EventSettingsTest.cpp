// SPDX-License-Identifier: GPL-2.0-or-later
#include "EventSettings.h"

#include "FileDialog.h"
#include "ProfileSettings.h"
#include "ProfilesTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace quenda::profiles::test {
namespace {

namespace pf = quenda::platform;

// Exact error text the form must report when sound is on and the path names no existing file; the
// moving, OK and play checks all compare against it.
const QString kPathMissing = QStringLiteral("Der eingegebene Soundpfad existiert nicht.");

// Fixture with one event-settings form per test. SetUp loads the event messages and the user
// settings before it builds the form, so the form has a current profile to read. TearDown destroys
// the form before the base fixture tears down its own state.
class EventSettingsTest : public ProfilesTest
{
protected:
    void SetUp() override
    {
        ProfilesTest::SetUp();
        LoadEventMessages();
        LoadUserSettings(nullptr);
        // Built last, after both loads, so that the form reads the messages and profile that now
        // exist.
        m_form = std::make_unique<TEventSettingsForm>();
    }
    void TearDown() override
    {
        // Reset first, so the form is gone before the base fixture's TearDown runs.
        m_form.reset();
        ProfilesTest::TearDown();
    }

    // Loads event id into the form through FormShow and then shows it; the checks on isVisible
    // after OK and Cancel depend on this show.
    void Open(int id)
    {
        m_form->FormShow(id);
        m_form->show();
    }
    // Looks up a child by object name. EXPECT_NE records a failure but does not stop the helper,
    // so an unknown name is reported with the name and the helper returns null.
    template <typename T> T *Control(const char *name) const
    {
        T *control = m_form->findChild<T *>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QListWidget *Events() const { return Control<QListWidget>("Events_lb"); }
    QLineEdit *Path() const { return Control<QLineEdit>("SoundPath_ed"); }
    QPushButton *Play() const { return Control<QPushButton>("PlayPause_bu"); }
    // Goes through QAbstractButton, so radio buttons, check boxes and push buttons all share one
    // click helper.
    void Click(const char *name) const { Control<QAbstractButton>(name)->click(); }

    std::unique_ptr<TEventSettingsForm> m_form;
};

// With sound chosen and an empty path, changing the row is refused with one error, and both the
// list row and CurrentEvent stay at 0. A non-empty path to a missing file then makes OK fail too:
// a second message appears, the form stays open and the profile still equals the earlier copy.
TEST_F(EventSettingsTest, SoundWithoutAnExistingFileBlocksMovingAndOK)
{
    // Copy taken before opening; comparing against it at the end shows that nothing was written
    // back.
    const TProfile before = *CurrentProfile();
    Open(0);
    Click("UseSound_rb");
    ASSERT_TRUE(Path()->text().isEmpty());

    Events()->setCurrentRow(1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, kPathMissing);
    EXPECT_EQ(Messages()[0].type, pf::TMsgDlgType::mtError);
    EXPECT_EQ(Events()->currentRow(), 0);
    EXPECT_EQ(m_form->CurrentEvent(), 0);

    // The file named here is not created in this test, so the path is non-empty but does not
    // exist.
    Path()->setText(TempPath(QStringLiteral("fehlt.wav")));
    Click("OK_bu");
    EXPECT_EQ(Messages().size(), 2u);
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(*CurrentProfile(), before);
}

// With sound off, a stored path that does not exist is neither checked nor cleared. Switching rows
// and OK give no messages, and event 1 keeps the path with both flags false.
TEST_F(EventSettingsTest, WithoutSoundAMissingPathIsKept)
{
    CurrentProfile()->EventSettings(1).EventSndPath = QStringLiteral("/nicht/da.wav");
    Open(1);
    EXPECT_EQ(Path()->text(), QStringLiteral("/nicht/da.wav"));
    // The path can be prepared before the sound is switched on; there is nothing to play yet.
    EXPECT_TRUE(Path()->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("ChooseSound_bu")->isEnabled());
    EXPECT_FALSE(Play()->isEnabled());
    // Unticks the dialog box for event 1, which defaults to shown; that is why the expected
    // settings begin with false.
    Click("ShowDialog_cbx");
    Events()->setCurrentRow(2);
    EXPECT_EQ(m_form->CurrentEvent(), 2);
    Click("OK_bu");
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(CurrentProfile()->EventSettings(1), (TEventSettings{false, false, QStringLiteral("/nicht/da.wav")}));
}

// Makes the same edits twice. Cancel must leave the profile equal to the earlier copy, and OK must
// write every edit to its own event.
TEST_F(EventSettingsTest, CancelDiscardsChangesOKKeepsThem)
{
    const QString wave = MakeWaveFile(QStringLiteral("ton.wav"));
    const TProfile before = *CurrentProfile();
    // Edits event 0's dialog flag, then event 2's sound and path, then moves to row 5. Because the
    // wave file exists, leaving row 2 raises no message.
    auto changeSeveral = [&] {
        Open(0);
        Click("ShowDialog_cbx");
        Events()->setCurrentRow(2);
        Click("UseSound_rb");
        EXPECT_TRUE(Path()->isEnabled());
        Path()->setText(wave);
        Events()->setCurrentRow(5);
        EXPECT_TRUE(Messages().empty());
    };

    changeSeveral();
    Click("Cancel_bu");
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(*CurrentProfile(), before);

    changeSeveral();
    Click("OK_bu");
    // Field order is {IsEventMsgShown, IsEventSndPlayed, EventSndPath}: event 0 lost its dialog,
    // and event 2 keeps the default dialog and gains sound and path.
    EXPECT_FALSE(CurrentProfile()->EventSettings(0).IsEventMsgShown);
    EXPECT_EQ(CurrentProfile()->EventSettings(2), (TEventSettings{true, true, wave}));
    // Row 5 was only visited, so it still equals a default-constructed TEventSettings.
    EXPECT_EQ(CurrentProfile()->EventSettings(5), TEventSettings{});
}

// The preconditions pin the choice of ids: event 6's message is always shown and event 5's is not.
TEST_F(EventSettingsTest, AlwaysShownMessageDisablesTheBoxButShowsTheValue)
{
    ASSERT_TRUE(EventMessage(6).IsMsgAlwaysShown);
    ASSERT_FALSE(EventMessage(5).IsMsgAlwaysShown);
    // Stores false for event 6 so the test can see that the disabled box shows the stored value
    // and not a forced tick.
    CurrentProfile()->EventSettings(6).IsEventMsgShown = false;
    Open(6);
    auto *box = Control<QCheckBox>("ShowDialog_cbx");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(Control<QLineEdit>("HintMsg_ed")->text(), QStringLiteral("Hinweis: Meldung wird immer angezeigt."));
    EXPECT_EQ(Control<QLineEdit>("HintSnd_ed")->text(), QStringLiteral("Hinweis: Sound kann verwendet werden."));

    // Moving to event 5 enables the box again, shows its own default value (ticked) and switches
    // the message hint text.
    Events()->setCurrentRow(5);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(Control<QLineEdit>("HintMsg_ed")->text(), QStringLiteral("Hinweis: Meldung kann ausgeschaltet werden."));
}

// Play with a missing file reports the path error and plays nothing. With a real wave file the
// caption turns to Stop until the player finishes. A press pair then starts and stops a second
// play.
TEST_F(EventSettingsTest, PlayAndStop)
{
    Open(0);
    Click("UseSound_rb");
    EXPECT_TRUE(Play()->isEnabled());
    Path()->setText(TempPath(QStringLiteral("fehlt.wav")));
    Click("PlayPause_bu");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, kPathMissing);
    EXPECT_EQ(Play()->text(), QStringLiteral("&Play"));
    EXPECT_TRUE(m_sounds.played.empty());

    const QString wave = MakeWaveFile(QStringLiteral("ton.wav"));
    Path()->setText(wave);
    Click("PlayPause_bu");
    EXPECT_EQ(Play()->text(), QStringLiteral("&Stop"));
    ASSERT_EQ(m_sounds.played, std::vector<QString>{wave});
    ASSERT_NE(m_lastPlayer, nullptr);
    // finishNow ends playback at once; the caption returning to Play shows that the form reacts to
    // the player ending, and not only to its own button.
    m_lastPlayer->finishNow();
    EXPECT_EQ(Play()->text(), QStringLiteral("&Play"));

    // Start then stop: the played list grows to two, the caption is back to Play and the last
    // player reports that it is no longer playing.
    Click("PlayPause_bu");
    Click("PlayPause_bu");
    EXPECT_EQ(Play()->text(), QStringLiteral("&Play"));
    EXPECT_FALSE(m_lastPlayer->isPlaying());
    EXPECT_EQ(m_sounds.played.size(), 2u);
}

TEST_F(EventSettingsTest, EveryAcceleratorReachesTheControlItNames)
{
    Open(0);
    // Alt shortcuts fire only in the active window, so the test waits until the form really is
    // active before it presses any key.
    QApplication::setActiveWindow(m_form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    // The sound choice changes which controls are enabled, so every accelerator is checked under
    // both choices.
    for (const char *sound : {"NoSound_rb", "UseSound_rb"}) {
        SCOPED_TRACE(sound);
        Click(sound);
        // Buttons and check boxes are pressed by theirs without taking the focus.
        const std::pair<Qt::Key, const char *> keys[] = {
            {Qt::Key_E, "Events_lb"},
            {Qt::Key_F, "SoundPath_ed"},
        };
        for (const auto &[key, name] : keys) {
            // Focus starts on the list before each press, so a passing check shows where the key
            // moved the focus; for Alt+E it only shows that focus stayed on the list.
            Events()->setFocus();
            QTest::keyClick(m_form.get(), key, Qt::AltModifier);
            QWidget *focus = m_form->focusWidget();
            // A null focus widget compares as an empty name, which keeps the failure readable; the
            // streamed key text names the key that failed.
            EXPECT_EQ(focus ? focus->objectName() : QString(), QLatin1String(name))
                << QKeySequence(key).toString().toStdString();
        }
        Events()->setFocus();
        QTest::keyClick(m_form.get(), Qt::Key_N, Qt::AltModifier);
        // Alt+N must put the focus on some control inside the sound choice group, not on the group
        // itself.
        EXPECT_TRUE(Control<QWidget>("Sound_rg")->isAncestorOf(m_form->focusWidget()));
        // The sound group lands inside itself, never on "Play".
        Events()->setFocus();
        QTest::keyClick(m_form.get(), Qt::Key_S, Qt::AltModifier);
        EXPECT_TRUE(Control<QWidget>("SoundProperties_gp")->isAncestorOf(m_form->focusWidget()));
        EXPECT_NE(m_form->focusWidget(), Play());
    }
}

// Browsing asks for an existing .wav to open exactly once. The answer goes into the path box, and
// OK saves it for event 3 with sound on.
TEST_F(EventSettingsTest, BrowseAsksForAnExistingWaveFile)
{
    const QString wave = MakeWaveFile(QStringLiteral("ton.wav"));
    std::vector<pf::FileDialogRequest> requests;
    // While in scope, this object answers file-dialog requests: it records each request and
    // returns the wave path as if the user had picked it.
    const pf::ScopedFileDialogResponder responder([&](const pf::FileDialogRequest &request) {
        requests.push_back(request);
        return std::optional<QString>(wave);
    });
    Open(3);
    Click("UseSound_rb");
    Click("ChooseSound_bu");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].filter, QStringLiteral("Wav-Dateien|*.wav"));
    EXPECT_TRUE(requests[0].fileMustExist);
    EXPECT_EQ(requests[0].mode, pf::FileDialogRequest::Mode::Open);
    EXPECT_EQ(Path()->text(), wave);
    Click("OK_bu");
    // {true, true, wave}: the dialog is still shown by default, sound is on and the path is the
    // one from browsing.
    EXPECT_EQ(CurrentProfile()->EventSettings(3), (TEventSettings{true, true, wave}));
}

} // namespace
} // namespace quenda::profiles::test
