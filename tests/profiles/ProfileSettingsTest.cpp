// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProfileSettings.h"

#include "ProfilesTestSupport.h"
#include "XmlDocument.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWidget>

namespace quenda::profiles::test {
namespace {

namespace pf = quenda::platform;

// A profile element as the program writes it, with one telling value.
QString ProfileXml(const QString &name, int burnStructureWidth = 175, int eventCount = kEventCount)
{
    // Builds eventCount identical event elements; passing fewer than kEventCount gives a profile
    // that the loader must reject, as the broken-file test does.
    QString events;
    for (int i = 0; i < eventCount; ++i)
        events += QStringLiteral("<Event IsEventMsgShown=\"true\" IsEventSndPlayed=\"false\" EventSndPath=\"\"/>");
    // The first arg fills %1 and %2 and the second fills %3 with the width. The Requester flag is
    // written as TRUE, and the loader accepts it, since files built here load without messages.
    return QStringLiteral(
               "<Profile name=\"%1\"><EventSettings>%2</EventSettings><VisualAppearance>"
               "<BurnStructure IsBurnStructure_tvShown=\"true\" BurnStructure_tvViewStyle=\"2\" "
               "BurnStructure_tvWidth=\"%3\"/>"
               "<Requester IsRequester_tvShown=\"TRUE\" Requester_tvViewStyle=\"1\" Requester_tvWidth=\"175\"/>"
               "</VisualAppearance></Profile>")
        .arg(name, events)
        .arg(burnStructureWidth);
}

QDomDocument Load(const QString &path)
{
    return pf::LoadXmlFile(path);
}

// Profile names in document order, read from the name attribute of each Profile child of the root.
QStringList ProfileNames(const QDomDocument &document)
{
    QStringList names;
    for (QDomElement e = document.documentElement().firstChildElement(QStringLiteral("Profile")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Profile")))
        names << e.attribute(QStringLiteral("name"));
    return names;
}

class ProfileSettingsTest : public ProfilesTest
{};

// With no settings file, loading gives a default TProfile named Default in which every event shows
// its message and plays no sound. The window is sized 450x370 at 400,100 and no message appears.
// Saving then writes one profile with window attributes and the full element tree.
TEST_F(ProfileSettingsTest, FirstStartUsesDefaultsAndClosingWritesOneProfile)
{
    ASSERT_FALSE(QFileInfo::exists(SettingsFile()));
    QWidget window;
    LoadUserSettings(&window);

    const TProfile *profile = CurrentProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(*profile, TProfile{});
    EXPECT_EQ(profile->ProfileName, QStringLiteral("Default"));
    for (const TEventSettings &settings : profile->Events) {
        EXPECT_TRUE(settings.IsEventMsgShown);
        EXPECT_FALSE(settings.IsEventSndPlayed);
    }
    EXPECT_EQ(window.size(), QSize(450, 370));
    EXPECT_EQ(window.pos(), QPoint(400, 100));
    EXPECT_TRUE(Messages().empty());

    ASSERT_TRUE(SaveCurrentProfile(&window));
    const QDomDocument document = Load(SettingsFile());
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("UserSettings"));
    EXPECT_EQ(root.attribute(QStringLiteral("default")), QStringLiteral("Default"));
    EXPECT_EQ(root.attribute(QStringLiteral("WindowHeight")), QStringLiteral("370"));
    EXPECT_EQ(root.attribute(QStringLiteral("WindowWidth")), QStringLiteral("450"));
    EXPECT_EQ(root.attribute(QStringLiteral("WindowLeft")), QStringLiteral("400"));
    EXPECT_EQ(root.attribute(QStringLiteral("WindowTop")), QStringLiteral("100"));
    // 0 for a normal window; the maximised test expects 2.
    EXPECT_EQ(root.attribute(QStringLiteral("WindowState")), QStringLiteral("0"));
    EXPECT_EQ(ProfileNames(document), QStringList{QStringLiteral("Default")});

    const QDomElement element = root.firstChildElement(QStringLiteral("Profile"));
    const QDomElement events = element.firstChildElement(QStringLiteral("EventSettings"));
    int count = 0;
    // count goes up with each child element, so the total can be checked against kEventCount after
    // the loop.
    for (QDomElement e = events.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++count) {
        EXPECT_EQ(e.tagName(), QStringLiteral("Event"));
        EXPECT_EQ(e.attribute(QStringLiteral("IsEventMsgShown")), QStringLiteral("true"));
        EXPECT_EQ(e.attribute(QStringLiteral("IsEventSndPlayed")), QStringLiteral("false"));
        // The path attribute is written even when it is empty.
        EXPECT_TRUE(e.hasAttribute(QStringLiteral("EventSndPath")));
    }
    EXPECT_EQ(count, kEventCount);
    const QDomElement visual = element.firstChildElement(QStringLiteral("VisualAppearance"));
    const QDomElement burn = visual.firstChildElement();
    EXPECT_EQ(burn.tagName(), QStringLiteral("BurnStructure"));
    EXPECT_EQ(burn.attribute(QStringLiteral("IsBurnStructure_tvShown")), QStringLiteral("true"));
    EXPECT_EQ(burn.attribute(QStringLiteral("BurnStructure_tvViewStyle")), QStringLiteral("2"));
    EXPECT_EQ(burn.attribute(QStringLiteral("BurnStructure_tvWidth")), QStringLiteral("175"));
    EXPECT_EQ(burn.nextSiblingElement().tagName(), QStringLiteral("Requester"));
    EXPECT_EQ(burn.nextSiblingElement().attribute(QStringLiteral("Requester_tvWidth")), QStringLiteral("175"));
}

// Whether the geometry is stored before or after maximising, the file keeps the normal width,
// height and position with state 2. A fresh load then maximises the next window and reports the
// stored width.
TEST_F(ProfileSettingsTest, MaximisedCloseKeepsTheLastNormalGeometry)
{
    // The main window may remember its geometry just before or just after the state changed.
    for (const bool storeAfterMaximising : {false, true}) {
        SCOPED_TRACE(storeAfterMaximising ? "stored after maximising" : "stored before maximising");
        // Each pass starts with no file, so the second pass cannot read what the first one saved.
        QFile::remove(SettingsFile());
        QWidget window;
        LoadUserSettings(&window);
        window.show();
        window.resize(520, 410);
        window.move(120, 80);
        // The position is read back after move, since the window system may place the window
        // elsewhere; the file must match where it really went.
        const QPoint pos = window.pos();
        if (!storeAfterMaximising)
            StoreWindowGeometry(&window);
        window.showMaximized();
        ASSERT_TRUE(window.isMaximized());
        // Maximising resizes asynchronously, so the test waits until the size has really left
        // 520x410 before storing after the change.
        ASSERT_TRUE(QTest::qWaitFor([&window] { return window.size() != QSize(520, 410); }, 2000));
        if (storeAfterMaximising)
            StoreWindowGeometry(&window);
        ASSERT_TRUE(SaveCurrentProfile(&window));

        const QDomDocument document = Load(SettingsFile());
        const QDomElement root = document.documentElement();
        EXPECT_EQ(root.attribute(QStringLiteral("WindowState")), QStringLiteral("2"));
        EXPECT_EQ(root.attribute(QStringLiteral("WindowWidth")), QStringLiteral("520"));
        EXPECT_EQ(root.attribute(QStringLiteral("WindowHeight")), QStringLiteral("410"));
        EXPECT_EQ(root.attribute(QStringLiteral("WindowLeft")), QString::number(pos.x()));
        EXPECT_EQ(root.attribute(QStringLiteral("WindowTop")), QString::number(pos.y()));
        FreeCurrentProfile();
    }

    // Reads the file left by the second pass.
    QWidget next;
    LoadUserSettings(&next);
    EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(WindowGeometry().WindowWidth, 520);
    EXPECT_EQ(WindowGeometry().WindowState, 2);
}

// Saving rewrites only B, in its place between A and C. Because no window is passed, no window
// attributes are added, and reloading B returns exactly what was in memory.
TEST_F(ProfileSettingsTest, SavingReplacesOnlyTheProfileInUseInItsPlace)
{
    // Written by the profile manager before the program ever closed: no window attributes yet.
    const QString xml = QStringLiteral("<UserSettings default=\"B\">%1%2%3</UserSettings>")
                            .arg(ProfileXml(QStringLiteral("A"), 111), ProfileXml(QStringLiteral("B"), 222),
                                 ProfileXml(QStringLiteral("C"), 333));
    WriteFile(SettingsFile(), xml.toUtf8());
    QWidget window;
    LoadUserSettings(&window);
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(CurrentProfile()->ProfileName, QStringLiteral("B"));
    EXPECT_EQ(CurrentProfile()->BurnStructure_tvWidth, 222);
    EXPECT_EQ(CurrentProfile()->Requester_tvViewStyle, 1);
    // The file has no window attributes, so the window gets the default 450x370.
    EXPECT_EQ(window.size(), QSize(450, 370));

    CurrentProfile()->BurnStructure_tvWidth = 250;
    // Non-ASCII letters, an ampersand and angle brackets in the path check that writing and
    // reading return the exact text.
    CurrentProfile()->EventSettings(8) = {false, true, QStringLiteral("/töne/ä & <b>.wav")};
    ASSERT_TRUE(SaveCurrentProfile(nullptr));

    const QDomDocument document = Load(SettingsFile());
    EXPECT_EQ(ProfileNames(document), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_FALSE(document.documentElement().hasAttribute(QStringLiteral("WindowState")));
    // Copy taken before the profile is freed; the check only keeps this line from dereferencing
    // null.
    const TProfile stored = CurrentProfile() ? *CurrentProfile() : TProfile{};
    FreeCurrentProfile();
    ASSERT_TRUE(LoadProfile(QStringLiteral("B")));
    EXPECT_EQ(*CurrentProfile(), stored);
    // A keeps its own width, which shows that the save touched only B.
    ASSERT_TRUE(LoadProfile(QStringLiteral("A")));
    EXPECT_EQ(CurrentProfile()->BurnStructure_tvWidth, 111);
}

// With both "default" and "Default" present, the root's default picks the one that matches exactly
// (width 2). A name that differs only in case fails with one error and leaves the current profile
// unchanged.
TEST_F(ProfileSettingsTest, ProfileNamesAreComparedExactly)
{
    const QString xml = QStringLiteral("<UserSettings default=\"Default\">%1%2</UserSettings>")
                            .arg(ProfileXml(QStringLiteral("default"), 1), ProfileXml(QStringLiteral("Default"), 2));
    WriteFile(SettingsFile(), xml.toUtf8());
    LoadUserSettings(nullptr);
    EXPECT_EQ(CurrentProfile()->BurnStructure_tvWidth, 2);

    EXPECT_FALSE(LoadProfile(QStringLiteral("DEFAULT")));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].type, pf::TMsgDlgType::mtError);
    EXPECT_EQ(CurrentProfile()->BurnStructure_tvWidth, 2) << "a failed load keeps the profile in use";

    EXPECT_TRUE(LoadProfile(QStringLiteral("default")));
    EXPECT_EQ(CurrentProfile()->BurnStructure_tvWidth, 1);
}

// Each broken file is moved to a backup and defaults are used, with one warning that names the
// backup. The settings file is then gone until the next save writes a single Default profile.
TEST_F(ProfileSettingsTest, BrokenSettingsFileIsKeptAsBackupAndDefaultIsUsed)
{
    const std::vector<std::pair<const char *, QString>> cases{
        {"not xml", QStringLiteral("<UserSettings default=\"A\"><Profile")},
        {"no profile at all", QStringLiteral("<UserSettings default=\"A\"/>")},
        {"eight events",
         QStringLiteral("<UserSettings default=\"A\">%1</UserSettings>").arg(ProfileXml("A", 175, kEventCount - 1))},
        {"bad boolean", QStringLiteral("<UserSettings default=\"A\">%1</UserSettings>")
                            .arg(ProfileXml("A").replace(QStringLiteral("\"TRUE\""), QStringLiteral("\"ja\"")))},
        {"width out of range",
         QStringLiteral("<UserSettings default=\"A\">%1</UserSettings>")
             .arg(ProfileXml("A").replace(QStringLiteral("\"175\""), QStringLiteral("\"99999999999\"")))},
    };
    int number = 1;
    for (const auto &[name, contents] : cases) {
        SCOPED_TRACE(name);
        // The expected backup is .bak for the first case, then .bak.2 and .bak.3 and so on;
        // earlier backups stay on disk during the loop, so the third case expects .bak.3.
        const QString backup = number == 1 ? SettingsFile() + QStringLiteral(".bak")
                                           : SettingsFile() + QStringLiteral(".bak.%1").arg(number);
        ++number;
        WriteFile(SettingsFile(), contents.toUtf8());
        const size_t before = Messages().size();
        QWidget window;
        LoadUserSettings(&window);

        EXPECT_EQ(*CurrentProfile(), TProfile{});
        EXPECT_EQ(window.size(), QSize(450, 370));
        ASSERT_EQ(Messages().size(), before + 1);
        EXPECT_EQ(Messages().back().type, pf::TMsgDlgType::mtWarning);
        EXPECT_TRUE(Messages().back().text.contains(backup)) << Messages().back().text.toStdString();
        // The backup holds the original bytes unchanged.
        EXPECT_EQ(ReadFile(backup), contents.toUtf8());
        EXPECT_FALSE(QFileInfo::exists(SettingsFile()));

        ASSERT_TRUE(SaveCurrentProfile(&window));
        EXPECT_EQ(ProfileNames(Load(SettingsFile())), QStringList{QStringLiteral("Default")});
        FreeCurrentProfile();
        QFile::remove(SettingsFile());
    }
}

// A default that names no profile (lowercase "a" against profile "A", or no default attribute at
// all) falls back to the first profile with one warning and no backup. The file is rewritten with
// A as default, so a second load warns no more.
TEST_F(ProfileSettingsTest, ADefaultNamingNoProfileFallsBackToTheFirstAndSaysSoOnce)
{
    for (const QString &root : {QStringLiteral("<UserSettings default=\"a\">%1</UserSettings>"),
                                QStringLiteral("<UserSettings>%1</UserSettings>")}) {
        SCOPED_TRACE(root.toStdString());
        WriteFile(SettingsFile(),
                  root.arg(ProfileXml(QStringLiteral("A"), 111) + ProfileXml(QStringLiteral("B"), 222)).toUtf8());
        const size_t before = Messages().size();
        QWidget window;
        LoadUserSettings(&window);
        EXPECT_EQ(CurrentProfile()->ProfileName, QStringLiteral("A"));
        EXPECT_EQ(CurrentProfile()->BurnStructure_tvWidth, 111);
        ASSERT_EQ(Messages().size(), before + 1);
        EXPECT_EQ(Messages().back().type, pf::TMsgDlgType::mtWarning);
        // A fallback is not treated as a broken file, so nothing is moved aside.
        EXPECT_FALSE(QFileInfo::exists(SettingsFile() + QStringLiteral(".bak")));
        // The load itself has already rewritten the file, keeping both profiles and naming A as
        // default.
        const QDomDocument saved = Load(SettingsFile());
        EXPECT_EQ(ProfileNames(saved), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_EQ(saved.documentElement().attribute(QStringLiteral("default")), QStringLiteral("A"));

        // The rewritten file now names A as default, so this load gives no new warning.
        LoadUserSettings(&window); // said once
        EXPECT_EQ(Messages().size(), before + 1);
        FreeCurrentProfile();
    }
}

// A file found only in the earlier, doubled directory is moved to the current path byte for byte,
// loaded and removed from the old place, all without messages.
TEST_F(ProfileSettingsTest, TheFileOfTheEarlierPlaceMovesOnce)
{
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // The settings path is expected under XDG_CONFIG_HOME.
    EXPECT_EQ(SettingsFile(), config + QStringLiteral("/Quenda/UserSettings.xml"));
    const QString earlier = config + QStringLiteral("/Quenda/Quenda/UserSettings.xml");
    QDir().mkpath(QFileInfo(earlier).absolutePath());
    const QByteArray contents = QStringLiteral("<UserSettings default=\"A\">%1</UserSettings>")
                                    .arg(ProfileXml(QStringLiteral("A"), 7))
                                    .toUtf8();
    WriteFile(earlier, contents);
    QWidget window;
    LoadUserSettings(&window);
    EXPECT_EQ(CurrentProfile()->BurnStructure_tvWidth, 7);
    EXPECT_EQ(ReadFile(SettingsFile()), contents);
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_TRUE(Messages().empty());
}

// When the existing file cannot be parsed, saving fails with one error and leaves the file's bytes
// untouched instead of overwriting them.
TEST_F(ProfileSettingsTest, SaveThatCannotReadTheFileLeavesItAlone)
{
    LoadUserSettings(nullptr);
    const QByteArray garbage = "<UserSettings";
    WriteFile(SettingsFile(), garbage);
    EXPECT_FALSE(SaveCurrentProfile(nullptr));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].type, pf::TMsgDlgType::mtError);
    EXPECT_TRUE(Messages()[0].text.contains(QStringLiteral("konnte nicht gespeichert werden")));
    EXPECT_EQ(ReadFile(SettingsFile()), garbage);
}

TEST_F(ProfileSettingsTest, EveryProfileNameAndSoundPathRoundTrips)
{
    // Control characters and bytes that are not UTF-8 (as Qt decodes a Linux file name) must not
    // make the next start put the whole file aside.
    QString controls;
    // Collects 0x01 to 0x1F, then adds 0x7F; NUL is not included.
    for (int c = 0x01; c <= 0x1F; ++c)
        controls += QChar(c);
    controls += QChar(0x7F);
    // The percent sign, together with the controls, makes sure the name is not treated as markup
    // or format text on the way through.
    const QString name = QStringLiteral("Anna ") + controls + QStringLiteral(" 100%");
    LoadUserSettings(nullptr);
    CurrentProfile()->ProfileName = name;
    for (int id = 0; id < kEventCount; ++id) {
        // The flags vary with id, so the events differ: id 1 gives {false, false}, id 2 {true,
        // false}, id 3 {false, true} and id 6 {true, true}.
        CurrentProfile()->EventSettings(id) = {id % 2 == 0, id % 3 == 0,
                                               QFile::decodeName("/t\xf6ne/") + QString::number(id) + controls +
                                                   QStringLiteral(".wav")};
    }
    const TProfile saved = *CurrentProfile();
    ASSERT_TRUE(SaveCurrentProfile(nullptr));
    const QByteArray bytes = ReadFile(SettingsFile());
    QDomDocument plain;
    // A plain QDomDocument must parse the bytes, so the file is well-formed XML and not only
    // something the program's own loader accepts.
    EXPECT_TRUE(plain.setContent(bytes)) << "any XML reader takes the file";

    FreeCurrentProfile();
    LoadUserSettings(nullptr);
    EXPECT_TRUE(Messages().empty());
    ASSERT_NE(CurrentProfile(), nullptr);
    EXPECT_EQ(*CurrentProfile(), saved);
    // Loading by the same name finds the profile, so the name compares equal after the round trip.
    EXPECT_TRUE(LoadProfile(name));
    EXPECT_EQ(*CurrentProfile(), saved);
}

// Two saves give identical bytes, and the root, Event and BurnStructure attributes appear in a
// fixed order.
TEST_F(ProfileSettingsTest, SavingTwiceGivesTheSameBytesInTheDocumentedOrder)
{
    QWidget window;
    LoadUserSettings(&window);
    ASSERT_TRUE(SaveCurrentProfile(&window));
    const QByteArray first = ReadFile(SettingsFile());
    ASSERT_TRUE(SaveCurrentProfile(&window));
    // Identical bytes also mean that nothing in the output depends on the state left by the first
    // save.
    EXPECT_EQ(ReadFile(SettingsFile()), first);
    // Fixed texts, so that another process (another hash seed) is held to the same order.
    EXPECT_TRUE(first.contains("<UserSettings default=\"Default\" WindowHeight=\"370\" WindowWidth=\"450\" "
                               "WindowTop=\"100\" WindowLeft=\"400\" WindowState=\"0\">"))
        << first.constData();
    EXPECT_TRUE(first.contains("<Event IsEventMsgShown=\"true\" IsEventSndPlayed=\"false\" EventSndPath=\"\"/>"));
    EXPECT_TRUE(first.contains("<BurnStructure IsBurnStructure_tvShown=\"true\" BurnStructure_tvViewStyle=\"2\" "
                               "BurnStructure_tvWidth=\"175\"/>"));
}

} // namespace
} // namespace quenda::profiles::test
