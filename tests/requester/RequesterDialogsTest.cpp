// SPDX-License-Identifier: GPL-2.0-or-later
// The file-name dialog of a session import whose names clash with the project's.
#include "FileNameRules.h"
#include "MessageRecorder.h"
#include "RenameFileName.h"
#include "RequesterTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace quenda::test {
namespace {

using editor::ResolveImportNameClash;
using editor::TRenameFileNameForm;

// Only the opening of the question is compared, through startsWith, so the rest of the message
// text is not fixed by these tests.
const QString kQuestionStart = QStringLiteral("Die Session, die gerade importiert wird, enthält einen Dateinamen");

// The recorder answers and logs every message box. The form is the rename dialog that
// ResolveImportNameClash shows. The exists callback decides which names are already taken in the
// project.
class RenameClash : public ::testing::Test
{
protected:
    // Asks about a clash on "bericht.txt" with no parent widget. The result is true, with *newName
    // set, only once a free and valid name is accepted. On false, the tests below see newName left
    // as it was.
    bool Resolve(QString *newName)
    {
        return ResolveImportNameClash(nullptr, form, QStringLiteral("bericht.txt"), exists, newName);
    }

    MessageRecorder messages;
    TRenameFileNameForm form;
    // The clashing name itself counts as taken, so typing "bericht.txt" back into the dialog is
    // refused just like "alt.txt".
    std::function<bool(const QString &)> exists = [](const QString &name) {
        return name == QLatin1String("bericht.txt") || name == QLatin1String("alt.txt");
    };
};

TEST_F(RenameClash, NoGivesUpTheItemWithoutTheDialog)
{
    // Answering No to the question gives up the item at once, so the rename dialog must never
    // open.
    messages.Answer(platform::mrNo);
    bool shown = false;
    const auto watch = OnNextModal([&shown](QWidget *) { shown = true; });
    QString newName = QStringLiteral("unverändert");
    EXPECT_FALSE(Resolve(&newName));
    EXPECT_EQ(newName, QStringLiteral("unverändert"));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_TRUE(messages.requests.at(0).text.startsWith(kQuestionStart));
    EXPECT_EQ(messages.requests.at(0).buttons, unsigned(platform::mbYes | platform::mbNo));
    // Waits long enough for several 10 ms ticks of the modal watcher, so a dialog that opened late
    // would still set shown.
    QTest::qWait(30);
    EXPECT_FALSE(shown);
}

TEST_F(RenameClash, CancelGivesUpTheItem)
{
    messages.Answer(platform::mrYes);
    QString offered;
    const auto watch = OnNextModal([&offered](QWidget *modal) {
        auto *dialog = qobject_cast<TRenameFileNameForm *>(modal);
        offered = dialog->FileName();
        // Focus must start in the name field, because that is where the Escape key press is sent
        // to cancel.
        EXPECT_EQ(dialog->focusWidget(), dialog->FileName_ed);
        QTest::keyClick(dialog->FileName_ed, Qt::Key_Escape);
    });
    QString newName;
    EXPECT_FALSE(Resolve(&newName));
    EXPECT_EQ(offered, QStringLiteral("bericht.txt"));
    EXPECT_TRUE(newName.isEmpty());
}

TEST_F(RenameClash, RefusedNamesKeepTheDialogOpenUntilAValidFreeName)
{
    messages.Answer(platform::mrYes);
    QStringList stillOpen;
    const auto watch = OnNextModal([&stillOpen](QWidget *modal) {
        auto *dialog = qobject_cast<TRenameFileNameForm *>(modal);
        // Refused names are tried in this order: an invalid character, a taken name, the clashing
        // name, an empty name and "..". Only the free name "neu.txt" should close the dialog.
        for (const char *typed : {"be:richt.txt", "alt.txt", "bericht.txt", "", "..", "neu.txt"}) {
            dialog->FileName_ed->setText(QString::fromUtf8(typed));
            QTest::mouseClick(dialog->OK_bu, Qt::LeftButton);
            if (dialog->isVisible())
                stillOpen << QString::fromUtf8(typed);
        }
    });
    QString newName;
    EXPECT_TRUE(Resolve(&newName));
    EXPECT_EQ(newName, QStringLiteral("neu.txt"));
    EXPECT_EQ(stillOpen, (QStringList{"be:richt.txt", "alt.txt", "bericht.txt", "", ".."}));
    const QStringList texts = messages.Texts();
    // Expects the question at index 0, then one error for each of the five refused names. Indices
    // 4 and 5 (the empty name and "..") are checked only by their type below.
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(texts.at(1), editor::InvalidFileNameMessage());
    EXPECT_EQ(texts.at(2), QStringLiteral("Der Dateiname besteht bereits. Bitte verwenden Sie einen anderen "
                                          "Dateinamen."));
    EXPECT_EQ(texts.at(3), texts.at(2));
    // Starts at 1 to skip the question, which is the only message that is not an error.
    for (const auto &request : std::vector(messages.requests.begin() + 1, messages.requests.end()))
        EXPECT_EQ(request.type, platform::TMsgDlgType::mtError);
}

} // namespace
} // namespace quenda::test
