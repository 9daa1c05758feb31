// SPDX-License-Identifier: GPL-2.0-or-later
#include "NumericFields.h"

#include "MessageRecorder.h"
#include "SettingsTestSupport.h"
#include "VolumeName.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quenda;
using settings::TSpinEdit;

namespace {

// Each failed check gives a single message, naming the first bad field by its buddy label with the
// ampersand and the trailing colon removed.
TEST(NumericFieldsTest, FirstBadFieldIsNamedByItsLabelLessAmpersandAndColon)
{
    QWidget form;
    auto *first = new TSpinEdit(&form);
    auto *second = new TSpinEdit(&form);
    auto *unlabelled = new TSpinEdit(&form);
    for (TSpinEdit *field : {first, second, unlabelled})
        field->setRange(1, 999);
    (new QLabel(QStringLiteral("Anza&hl der Kopien:"), &form))->setBuddy(first);
    (new QLabel(QStringLiteral("&Tag:"), &form))->setBuddy(second);

    test::MessageRecorder messages;
    // All fields hold valid values, so the check passes and shows no message.
    EXPECT_TRUE(settings::CheckNumericFields(&form));
    test::TypeInto(second, "x1");
    test::TypeInto(unlabelled, "");
    // second and unlabelled are both bad; only second, created first, is named.
    EXPECT_FALSE(settings::CheckNumericFields(&form));
    test::TypeInto(second, "12");
    // Only the unlabelled field is still bad, so the generic wording is used, with an OK button
    // only.
    EXPECT_FALSE(settings::CheckNumericFields(&form));
    ASSERT_EQ(messages.requests.size(), 2u);
    EXPECT_EQ(messages.requests[0].text, "Sie haben ein unerlaubtes Zeichen in das Feld Tag geschrieben. Dieses Feld "
                                         "lässt nur nummerische Werte zu. Bitte besseren Sie den Wert aus.");
    EXPECT_EQ(messages.requests[1].text, "Sie haben ein unerlaubtes Zeichen in ein Feld geschrieben, das nur "
                                         "nummerische Werte zulässt. Bitte besseren Sie den Wert aus.");
    EXPECT_EQ(messages.requests[1].buttons, platform::mbOK);
    EXPECT_EQ(second->value(), 12);
}

// Leaving a spin edit brings numbers into range and trims spaces; text that is not a number stays
// as typed.
TEST(NumericFieldsTest, LeavingAFieldPullsNumbersIntoRangeAndKeepsForeignText)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *copies = new TSpinEdit(&form);
    copies->setRange(1, 999);
    auto *other = new QLineEdit(&form);
    layout->addWidget(copies);
    layout->addWidget(other);
    form.show();
    // The window must be exposed and active, or the focus changes would not reach the fields.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();

    const struct
    {
        QString typed;
        QString shown;
        int value;
    } cases[] = {{"1500", "999", 999}, {"0", "1", 1}, {"-3", "1", 1}, {" 42", "42", 42}, {"zehn", "zehn", 1}};
    for (const auto &c : cases) {
        copies->setFocus();
        test::TypeInto(copies, c.typed);
        other->setFocus();
        EXPECT_EQ(copies->RawText(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(copies->value(), c.value) << c.typed.toStdString();
    }
}

TEST(VolumeNameTest, ReadersShowWhatTheirFileSystemKeeps)
{
    using settings::TVolumeNameSystem;
    const QString latin = QStringLiteral("Übersicht 2026-12 (Kopie) ganz langer Name für die Disk");
    // ISO 9660 upper-cases, turns non-ASCII characters and punctuation into underscores and keeps
    // 32 characters.
    EXPECT_EQ(settings::VolumeNameAsRead(latin, TVolumeNameSystem::Iso9660), "_BERSICHT_2026_12__KOPIE__GANZ_L");
    // Joliet keeps case and accents but only sixteen characters.
    EXPECT_EQ(settings::VolumeNameAsRead(latin, TVolumeNameSystem::Joliet), "Übersicht 2026-1");
    EXPECT_EQ(settings::VolumeNameAsRead(latin, TVolumeNameSystem::Udf), latin);
    const QString long8 = QString(130, QLatin1Char('a'));
    // 130 Latin-1 characters are cut to 126.
    EXPECT_EQ(settings::VolumeNameAsRead(long8, TVolumeNameSystem::Udf).size(), 126);
    // Beyond Latin-1 every character takes two bytes.
    const QString wide = QString(70, QChar(0x20AC));
    // 70 euro signs at two bytes each are cut to 63, which is 126 bytes.
    EXPECT_EQ(settings::VolumeNameAsRead(wide, TVolumeNameSystem::Udf).size(), 63);
    // A character outside the basic plane is not cut in half.
    const QString emoji = QString(15, QLatin1Char('x')) + QString::fromUcs4(U"\U0001F4BF");
    // Fifteen x's plus a surrogate pair make 17 UTF-16 units. The sixteen-unit limit would split
    // the pair, so the whole pair is dropped.
    EXPECT_EQ(settings::VolumeNameAsRead(emoji, TVolumeNameSystem::Joliet), QString(15, QLatin1Char('x')));
}

} // namespace
