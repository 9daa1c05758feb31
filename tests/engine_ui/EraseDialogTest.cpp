// SPDX-License-Identifier: GPL-2.0-or-later
// The erase dialog and its progress window around a real erase on its thread.
#include "BurnFixture.h"
#include "EngineDialogs.h"
#include "EraseMedium.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace quenda::test {
namespace {

class EraseDialog : public BurnTest
{
protected:
    void SetUp() override
    {
        BurnTest::SetUp();
        disc = AddVirtualRecorder(QStringLiteral("RW"));
        StartEngine();
        NewProject();
        model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);
        burn->SelectRecorder(Recorder(QStringLiteral("RW")));
        AddFile(Root(), WriteSource(QStringLiteral("a.txt"), "a"));
        ASSERT_TRUE(burn->BurnData());
        ASSERT_FALSE(DiscFiles(disc).isEmpty());
    }

    QString disc;
};

TEST_F(EraseDialog, ConfirmedEraseShowsTheProgressWindowAndBlanksTheDisc)
{
    engine::TEngineDialogs dialogs(burn.get(), nullptr);
    burn->SetDialogs(&dialogs);
    engine::TEraseMediumForm form(burn.get(), nullptr);
    form.show();
    const int index = form.Device_cb->findText(Recorder(QStringLiteral("RW"))->Caption);
    ASSERT_GE(index, 0);
    form.Device_cb->setCurrentIndex(index);
    form.ErasingMode_cb->setCurrentIndex(1);

    // Cancel in the confirmation: nothing happens.
    messages.Answer(platform::mrCancel);
    form.OK_bu->click();
    EXPECT_FALSE(DiscFiles(disc).isEmpty());

    // OK: the progress window is modal while the thread erases, and refuses to close.
    QString estimateSeen;
    bool refusedClose = false;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *window = qobject_cast<engine::TErasingMediumForm *>(QApplication::activeModalWidget());
        if (!window || !estimateSeen.isEmpty())
            return;
        estimateSeen = window->ErasingTimeEstimated_ed->text();
        refusedClose = !window->close() || window->isVisible();
    });
    watcher.start();
    messages.Answer(platform::mrOk);
    form.OK_bu->click();
    watcher.stop();
    const QString caption = Recorder(QStringLiteral("RW"))->Caption;
    ASSERT_EQ(messages.requests.size(), 3u);
    EXPECT_EQ(messages.requests[1].text, QStringLiteral("Möchten Sie wirklich das Medium in %1 löschen?").arg(caption));
    // The end is announced: a blind user learns that the disc was erased.
    EXPECT_EQ(messages.requests[2].text, QStringLiteral("Das Medium in %1 wurde gelöscht.").arg(caption));
    EXPECT_EQ(messages.requests[2].type, platform::TMsgDlgType::mtInformation);
    EXPECT_TRUE(DiscFiles(disc).isEmpty());
    EXPECT_TRUE(
        RunCommand(QStringLiteral("xorriso -indev '%1' -toc 2>&1").arg(disc)).contains(QStringLiteral("is blank")));
    EXPECT_TRUE(form.isVisible()); // the dialog stays open for another erase
    EXPECT_FALSE(burn->Busy());
    // The erase of a virtual disc may end before the window's loop runs; when it was seen, it
    // showed the estimate and stayed open.
    if (!estimateSeen.isEmpty()) {
        EXPECT_EQ(estimateSeen, QStringLiteral("2"));
        EXPECT_TRUE(refusedClose);
    }
}

TEST_F(EraseDialog, TheLibraryAsksToEraseDuringABurnAndTheQuickEraseRuns)
{
    engine::TEngineDialogs dialogs(burn.get(), nullptr);
    burn->SetDialogs(&dialogs);
    Root().ChildAt(0)->Rename(QStringLiteral("b.txt"));
    messages.requests.clear();
    EXPECT_TRUE(burn->BurnData()) << host.lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_TRUE(messages.requests[0].text.startsWith(QStringLiteral("Die eingelegte RW-Disk ist nicht leer.")));
    EXPECT_EQ(DiscFiles(disc), QStringList{QStringLiteral("/b.txt 1")});
    EXPECT_TRUE(host.lines.contains(QStringLiteral("Das Medium wurde gelöscht.")))
        << host.lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace quenda::test
