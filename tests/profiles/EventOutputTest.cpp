// SPDX-License-Identifier: GPL-2.0-or-later
#include "EventOutput.h"

#include "AskNoMoreBox.h"
#include "EventSettings.h"
#include "ProfileDialogs.h"
#include "ProfileSettings.h"
#include "ProfilesTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace quenda::profiles::test {
namespace {

using platform::MessageRequest;
using platform::TMsgDlgType;
namespace pf = quenda::platform;

// Event messages and user settings are loaded afresh before each test. Messages() records every
// message request, and this loading must add none.
class EventOutputTest : public ProfilesTest
{
protected:
    void SetUp() override
    {
        ProfilesTest::SetUp();
        LoadEventMessages();
        LoadUserSettings(nullptr);
        ASSERT_TRUE(Messages().empty());
    }

    // An event file whose element names differ and which has comments and surplus events.
    static QByteArray EventFile(int count, const QString &firstType = QStringLiteral("mtError"),
                                const QString &badBool = QStringLiteral("false"))
    {
        // The root and list elements are named a and b, and each event is an e<i> element followed
        // by a comment, so the reader must go by position and skip comments.
        QByteArray xml = "<?xml version=\"1.0\"?><a><!-- x --><b>";
        for (int i = 0; i < count; ++i) {
            // Only the first event takes firstType; every other event is mtInformation.
            const QString type = i == 0 ? firstType : QStringLiteral("mtInformation");
            // For a count of 2, e0 gets T0, D0, firstType and ismsgalwaysshown FALSE, while e1
            // gets T1, D1, mtInformation and badBool. Every event has issndpossible set to 1.
            xml += QStringLiteral("<e%1 type=\"%2\" text=\"T%1\" description=\"D%1\" ismsgalwaysshown=\"%3\" "
                                  "issndpossible=\"1\"/><!-- c -->")
                       .arg(i)
                       .arg(type, i == 1 ? badBool : QStringLiteral("FALSE"))
                       .toUtf8();
        }
        xml += "</b></a>";
        return xml;
    }
};

TEST_F(EventOutputTest, ShippedFilesHoldTheBuiltInDefinitions)
{
    // Both the data file in the source tree and its copy in the build tree are checked.
    for (const QString &path : {SourceDir() + QStringLiteral("/data/XML/EventMessages.xml"),
                                BinaryDir() + QStringLiteral("/app/XML/EventMessages.xml")}) {
        SCOPED_TRACE(path.toStdString());
        SetEventMessagesFile(path);
        LoadEventMessages();
        // Loading either file queues no report.
        EXPECT_TRUE(Messages().empty());
        for (int id = 0; id < kEventCount; ++id)
            EXPECT_EQ(EventMessage(id), BuiltInEventMessage(id)) << "event " << id;
    }
    // The questions need the confirmation type for their No answer to exist.
    EXPECT_EQ(EventMessage(2).MsgType, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(EventMessage(3).MsgType, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(EventMessage(5).MsgType, TMsgDlgType::mtInformation);
    EXPECT_EQ(EventMessage(6).MsgType, TMsgDlgType::mtError);
}

TEST_F(EventOutputTest, ReadsEventsByPositionAndIgnoresSurplus)
{
    const QString path = TempPath(QStringLiteral("events.xml"));
    // Ten events are written. Nine are enough for a valid file and eight fail, so the tenth is
    // surplus and is ignored without a report.
    WriteFile(path, EventFile(10));
    SetEventMessagesFile(path);
    LoadEventMessages();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(EventMessage(0).Text, QStringLiteral("T0"));
    EXPECT_EQ(EventMessage(0).MsgType, TMsgDlgType::mtError);
    EXPECT_EQ(EventMessage(8).Description, QStringLiteral("D8"));
    // issndpossible "1" reads as true, and "FALSE" in capitals reads as false.
    EXPECT_TRUE(EventMessage(8).IsSndPossible);
    EXPECT_FALSE(EventMessage(8).IsMsgAlwaysShown);
}

TEST_F(EventOutputTest, TypeMustBeSpelledExactly)
{
    // Only these five exact spellings map to their own types. A change of case, a leading space or
    // an empty string falls back to mtWarning.
    const std::vector<std::pair<QString, TMsgDlgType>> cases{
        {QStringLiteral("mtWarning"), TMsgDlgType::mtWarning},
        {QStringLiteral("mtError"), TMsgDlgType::mtError},
        {QStringLiteral("mtInformation"), TMsgDlgType::mtInformation},
        {QStringLiteral("mtConfirmation"), TMsgDlgType::mtConfirmation},
        {QStringLiteral("mtCustom"), TMsgDlgType::mtCustom},
        {QStringLiteral("MTERROR"), TMsgDlgType::mtWarning},
        {QStringLiteral("mtconfirmation"), TMsgDlgType::mtWarning},
        {QStringLiteral(" mtError"), TMsgDlgType::mtWarning},
        {QString(), TMsgDlgType::mtWarning},
    };
    for (const auto &[text, type] : cases)
        EXPECT_EQ(ParseMessageType(text), type) << text.toStdString();

    const QString path = TempPath(QStringLiteral("events.xml"));
    // The same rule holds inside a file, so a first type of MtInformation loads as mtWarning.
    WriteFile(path, EventFile(9, QStringLiteral("MtInformation")));
    SetEventMessagesFile(path);
    LoadEventMessages();
    EXPECT_EQ(EventMessage(0).MsgType, TMsgDlgType::mtWarning);
}

TEST_F(EventOutputTest, BrokenFileIsReportedAndBuiltInDefinitionsAreUsed)
{
    const QString valid = TempPath(QStringLiteral("valid.xml"));
    WriteFile(valid, EventFile(9));
    // Each case is a file that must be rejected as a whole.
    const std::vector<std::pair<const char *, QByteArray>> cases{
        {"missing", QByteArray()},
        {"not xml", "<a><b>"},
        {"eight events", EventFile(8)},
        {"bad boolean", EventFile(9, QStringLiteral("mtError"), QStringLiteral("vielleicht"))},
        {"no list element", "<a/>"},
    };
    for (const auto &[name, contents] : cases) {
        SCOPED_TRACE(name);
        // Loading the valid file first sets event 0 to T0, so a later fall back to the built-in
        // text can be seen.
        SetEventMessagesFile(valid);
        LoadEventMessages();
        ASSERT_EQ(EventMessage(0).Text, QStringLiteral("T0"));

        const QString broken = TempPath(QStringLiteral("broken.xml"));
        // Removed so that the missing case finds no file; the null QByteArray marks that case.
        QFile::remove(broken);
        if (!contents.isNull())
            WriteFile(broken, contents);
        SetEventMessagesFile(broken);
        const size_t before = Messages().size();
        LoadEventMessages();
        // Each broken file adds exactly one report.
        ASSERT_EQ(Messages().size(), before + 1);
        const MessageRequest &report = Messages().back();
        EXPECT_EQ(report.type, TMsgDlgType::mtWarning);
        // The report starts with a sentence that names the file path; anything after that sentence
        // is not checked.
        EXPECT_TRUE(report.text.startsWith(
            QStringLiteral("Die Ereignismeldungen konnten nicht aus der Datei \"%1\" gelesen werden.").arg(broken)));
        // After a failed load, every event is the built-in one, not the one from the file loaded
        // before.
        for (int id = 0; id < kEventCount; ++id)
            EXPECT_EQ(EventMessage(id), BuiltInEventMessage(id));
    }
}

TEST_F(EventOutputTest, EventWithMessageAndSoundOffShowsNothing)
{
    // With both outputs off, an existing sound file is neither played nor reported, and ShowEvent
    // returns -1.
    TEventSettings &settings = CurrentProfile()->EventSettings(3);
    settings.IsEventMsgShown = false;
    settings.IsEventSndPlayed = false;
    settings.EventSndPath = MakeWaveFile(QStringLiteral("a.wav"));
    EXPECT_EQ(ShowEvent(3), -1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(m_sounds.played.empty());
}

TEST_F(EventOutputTest, MissingSoundIsReportedAndThenTheEventIsShown)
{
    TEventSettings &settings = CurrentProfile()->EventSettings(6);
    settings.IsEventSndPlayed = true;
    settings.EventSndPath = QStringLiteral("/nicht/vorhanden.wav");
    // One queued answer for each of the two boxes that follow.
    Answer(pf::mrOk);
    Answer(pf::mrOk);

    // The extra text is appended to event 6's text, so its leading space is what separates it from
    // "Ursache:".
    EXPECT_EQ(ShowEventWithText(6, QStringLiteral(" Das Medium ist voll.")), pf::mrOk);

    ASSERT_EQ(Messages().size(), 2u);
    const MessageRequest &missing = Messages()[0];
    // The first box reports the missing path and quotes the event text alone, without the extra
    // text.
    EXPECT_EQ(missing.text, QStringLiteral("Der folgende Pfad für einen Ereignissound konnte nicht gefunden werden:\n"
                                           "\"/nicht/vorhanden.wav\"\n"
                                           "Die Meldung für das Ereignis lautet:\n"
                                           "\"Der Brennvorgang ist fehlgeschlagen. Ursache:\""));
    // This report is an error box with only an OK button and no ask-no-more check box.
    EXPECT_EQ(missing.type, TMsgDlgType::mtError);
    EXPECT_EQ(missing.buttons, pf::mbOK);
    EXPECT_TRUE(missing.checkBoxText.isEmpty());

    const MessageRequest &event = Messages()[1];
    EXPECT_EQ(event.text, QStringLiteral("Der Brennvorgang ist fehlgeschlagen. Ursache: Das Medium ist voll."));
    // The event box has no caption of its own but does offer the ask-no-more check box.
    EXPECT_TRUE(event.caption.isEmpty());
    EXPECT_EQ(event.checkBoxText, kAskNoMoreCaption);
    // A missing sound file is not played.
    EXPECT_TRUE(m_sounds.played.empty());
}

TEST_F(EventOutputTest, ExistingSoundPlaysWhileTheBoxIsShown)
{
    TEventSettings &settings = CurrentProfile()->EventSettings(5);
    settings.IsEventSndPlayed = true;
    settings.EventSndPath = MakeWaveFile(QStringLiteral("fertig.wav"));
    // The sound plays once, using the path from the settings, and the event box shows the event
    // text.
    EXPECT_EQ(ShowEvent(5), pf::mrOk);
    ASSERT_EQ(m_sounds.played.size(), 1u);
    EXPECT_EQ(m_sounds.played[0], settings.EventSndPath);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, EventMessage(5).Text);

    // Sound alone: no box, -1.
    settings.IsEventMsgShown = false;
    // With the message off, the sound still plays, no box is added and the result is -1.
    EXPECT_EQ(ShowEvent(5), -1);
    EXPECT_EQ(m_sounds.played.size(), 2u);
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(EventOutputTest, QuestionsOfferYesAndNoOthersOK)
{
    Answer(pf::mrNo);
    // Event 3 is a question, and the reply mrNo is passed back to the caller.
    EXPECT_EQ(ShowEvent(3), pf::mrNo);
    Answer(pf::mrOk);
    EXPECT_EQ(ShowEventWithText(7, QStringLiteral("1 von 3")), pf::mrOk);

    ASSERT_EQ(Messages().size(), 2u);
    // The question shows Yes and No in a confirmation box whose default result is mrOk.
    EXPECT_EQ(Messages()[0].buttons, pf::mbYes | pf::mbNo);
    EXPECT_EQ(Messages()[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Messages()[0].defaultResult, pf::mrOk);
    EXPECT_EQ(Messages()[1].buttons, pf::mbOK);
    // Event 7 offers only OK and appends the extra text directly, with no separator.
    EXPECT_EQ(Messages()[1].text, EventMessage(7).Text + QStringLiteral("1 von 3"));
}

TEST_F(EventOutputTest, TickingTheBoxOpensTheSettingsForThatEvent)
{
    QWidget owner;
    TProfileDialogs dialogs(&owner);
    // The reply also ticks the check box, which opens the event settings form.
    Answer(pf::mrOk, true);
    int selectedRow = -1;
    size_t messagesWhenOpened = 0;
    // The zero timer fires inside the form's modal loop; it checks the form, records its state and
    // then closes it.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TEventSettingsForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // The form is parented to the widget that was given to TProfileDialogs.
        EXPECT_EQ(form->parentWidget(), &owner);
        selectedRow = form->findChild<QListWidget *>(QStringLiteral("Events_lb"))->currentRow();
        messagesWhenOpened = Messages().size();
        form->reject();
    });
    // Rejecting the form leaves ShowEvent's result as the box's mrOk.
    EXPECT_EQ(ShowEvent(4), pf::mrOk);
    // The settings form opens with the row of event 4 selected.
    EXPECT_EQ(selectedRow, 4);
    // One message is recorded when the form opens, so the event box came first.
    EXPECT_EQ(messagesWhenOpened, 1u);
}

TEST_F(EventOutputTest, AskNoMoreBoxAlreadyCheckedShowsNothing)
{
    bool checked = true;
    // With checked already true, no box is shown: the given default, mrCancel, is returned and
    // checked stays true.
    EXPECT_EQ(MessageDlgWithAskNoMoreBox(QString(), QStringLiteral("x"), TMsgDlgType::mtInformation, pf::mbOK,
                                         pf::mrCancel, 0, checked),
              pf::mrCancel);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EventOutputTest, AskNoMoreDialogHasEqualButtonsAndTheCheckBox)
{
    MessageRequest request;
    request.caption = QStringLiteral("Eigene Überschrift");
    request.text = QStringLiteral("Frage");
    request.type = TMsgDlgType::mtConfirmation;
    request.buttons = pf::mbYes | pf::mbNo | pf::mbYesToAll | pf::mbNoToAll | pf::mbCancel;
    request.defaultResult = pf::mrNo;
    // All five buttons are requested, with No as the default.
    const std::unique_ptr<QMessageBox> box = CreateAskNoMoreDialog(request);

    EXPECT_EQ(box->windowTitle(), request.caption);
    ASSERT_NE(box->checkBox(), nullptr);
    EXPECT_EQ(box->checkBox()->text(), kAskNoMoreCaption);
    EXPECT_FALSE(box->checkBox()->isChecked());

    const QList<QAbstractButton *> buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 5);
    const QFontMetrics metrics(box->font());
    // Every button must have the same width as the first one.
    const int width = buttons.first()->width();
    QStringList captions;
    for (QAbstractButton *button : buttons) {
        EXPECT_EQ(button->width(), width);
        QString plain = button->text();
        // The ampersand marks a mnemonic and takes no width, so it is dropped before measuring.
        plain.remove(QLatin1Char('&'));
        // Each caption must fit with at least 16 pixels to spare.
        EXPECT_GE(width, metrics.horizontalAdvance(plain) + 16);
        captions << button->text();
        // Only the button whose modalResult property equals the default result, mrNo, may be the
        // default button.
        const bool shouldBeDefault = button->property("modalResult").toInt() == pf::mrNo;
        EXPECT_EQ(static_cast<QPushButton *>(button)->isDefault(), shouldBeDefault) << button->text().toStdString();
    }
    // Both lists are sorted because the order of box->buttons() is not checked.
    captions.sort();
    QStringList expected{QStringLiteral("&Ja"), QStringLiteral("&Nein"), QStringLiteral("Ja für &alle"),
                         QStringLiteral("N&ein für alle"), QStringLiteral("Abbrechen")};
    expected.sort();
    EXPECT_EQ(captions, expected);

    // Without a caption of its own the dialog keeps the caption of its type.
    request.caption.clear();
    EXPECT_EQ(CreateAskNoMoreDialog(request)->windowTitle(), QStringLiteral("Bestätigen"));
}

} // namespace
} // namespace quenda::profiles::test
