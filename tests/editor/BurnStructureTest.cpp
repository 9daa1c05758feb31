// SPDX-License-Identifier: GPL-2.0-or-later
#include "DetailsBurnStructure.h"
#include "EditorTestSupport.h"
#include "SelectedItems.h"
#include "SortBurnStructure.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

namespace quenda::test {
namespace {

using editor::TBurnStructure_fr;
using model::TFileInfo;

class BurnStructureTest : public EditorFixture
{};

TEST_F(BurnStructureTest, AddressBoxResolvesPathsInAnyCaseAndKeepsUnresolvedText)
{
    TFileInfo *fotos = AddFolder(Root(), QStringLiteral("Fotos"));
    TFileInfo *year = AddFolder(*fotos, QStringLiteral("2007"));
    // Paths resolve from the root in any letter case, with either separator, surrounding spaces
    // and a trailing separator ignored, and "Disk:" meaning the root; a name not directly below
    // the root, an empty part, a leading separator without the drive, and "..", all stay
    // unresolved.
    const struct
    {
        const char *typed;
        TFileInfo *expected; // null: not resolved
    } cases[] = {
        {"disk:\\FOTOS", fotos}, {"Fotos/2007", year},       {"  Disk:/Fotos/2007/ ", year}, {"Disk:", &Root()},
        {"2007", nullptr},       {"Fotos\\\\2007", nullptr}, {"\\Fotos", nullptr},           {"Fotos\\..", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts at the root, so a failed lookup must leave the root shown.
        frame->ShowFolder(&Root(), 0);
        messages.requests.clear();
        QLineEdit *edit = frame->BurnStructure_cbex->lineEdit();
        edit->setFocus();
        edit->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        if (c.expected) {
            EXPECT_EQ(frame->CurrentFolder(), c.expected);
            // On success the box shows the folder's own path instead of what was typed, e.g.
            // "Disk:" style text for "disk:\FOTOS".
            EXPECT_EQ(frame->BurnStructure_cbex->currentText(), c.expected->GetPath());
            EXPECT_EQ(EventCount(1), 0);
        } else {
            EXPECT_EQ(frame->CurrentFolder(), &Root());
            EXPECT_EQ(frame->BurnStructure_cbex->currentText(), QString::fromUtf8(c.typed));
            // An unresolved path keeps the typed text and records one event of kind 1.
            EXPECT_EQ(EventCount(1), 1);
        }
    }
    // The chain runs root first, the current folder selected.
    frame->ShowFolder(year, 0);
    // Three entries: "Disk:", "Fotos" and "2007".
    ASSERT_EQ(frame->BurnStructure_cbex->count(), 3);
    EXPECT_EQ(frame->BurnStructure_cbex->itemText(0), QStringLiteral("Disk:"));
    EXPECT_EQ(frame->BurnStructure_cbex->currentIndex(), 2);
    // Up in the closed box shows the folder above at once.
    QTest::keyClick(frame->BurnStructure_cbex, Qt::Key_Up);
    EXPECT_EQ(frame->CurrentFolder(), fotos);
}

TEST_F(BurnStructureTest, ListKeysOpenOneFolderAndGoUp)
{
    TFileInfo *a = AddFolder(Root(), QStringLiteral("A"));
    TFileInfo *b = AddFolder(Root(), QStringLiteral("B"));
    TFileInfo *file = AddFile(Root(), QStringLiteral("f.txt"));
    QWidget *list = frame->ListView();

    // Backspace and the parent button at the root change nothing.
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(frame->CurrentFolder(), &Root());
    frame->OpenParentFolder_bu->click();
    EXPECT_EQ(frame->CurrentFolder(), &Root());

    // Return opens a folder only when exactly one folder is selected; a file or two folders leave
    // the view where it is.
    SelectInList({file});
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(frame->CurrentFolder(), &Root());
    SelectInList({a, b});
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(frame->CurrentFolder(), &Root());
    SelectInList({b});
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(frame->CurrentFolder(), b);
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(frame->CurrentFolder(), &Root());
    // Return handled by the list must not press the host's default button, so no host call may
    // appear.
    EXPECT_TRUE(host.calls.isEmpty()) << "Enter in the list must not reach the default button";
}

TEST_F(BurnStructureTest, HeaderClicksSortByTheColumnShownThereAndReverse)
{
    // The fourth argument fills the column that is shown third once columns 1 and 2 are hidden.
    AddFile(Root(), QStringLiteral("b"), 1, QStringLiteral("Zeta"));
    AddFile(Root(), QStringLiteral("a"), 1, QStringLiteral("Beta"));
    AddFolder(Root(), QStringLiteral("dir"));
    AddFile(Root(), QStringLiteral("c"), 1, QStringLiteral("Alpha"));
    frame->SetColumnVisible(1, false);
    frame->SetColumnVisible(2, false);
    frame->ShowFolder(&Root(), 0);
    // Default order is by name with folders first.
    EXPECT_EQ(RowNames(), (QStringList{"dir", "a", "b", "c"}));

    QHeaderView *header = frame->BurnStructure_lv->header();
    // With columns 1 and 2 hidden, the header has three sections and section 1 shows model column
    // 3; the click must sort by that column, not by column 1.
    ASSERT_EQ(header->count(), 3);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(frame->SortColumn(), 3);
    EXPECT_EQ(RowNames(), (QStringList{"dir", "c", "a", "b"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(frame->SortDirection(), 1);
    // Reversing the direction also moves the folder from first place to last.
    EXPECT_EQ(RowNames(), (QStringList{"b", "a", "c", "dir"}));
    // The tree keeps its alphabetical folders whatever the list shows.
    frame->RefreshTree();
    // The tree under the root still holds one row, the folder "dir".
    EXPECT_EQ(frame->TreeModel()->rowCount(frame->TreeModel()->index(0, 0)), 1);
}

TEST_F(BurnStructureTest, SizeSortIsNumericAndSelectionSurvivesResort)
{
    // 5,000,000,000 exceeds the 32-bit range, and a text sort would put "5000000000" before "9";
    // the expected order needs a numeric 64-bit comparison.
    TFileInfo *big = AddFile(Root(), QStringLiteral("big"), 5'000'000'000LL);
    AddFile(Root(), QStringLiteral("small"), 9);
    AddFile(Root(), QStringLiteral("mid"), 100);
    SelectInList({big});
    frame->BurnStructure_lvColumnClick(2);
    EXPECT_EQ(RowNames(), (QStringList{"small", "mid", "big"}));
    // The selection stays on the same entry after its row moves.
    EXPECT_EQ(frame->GetSelectedListFileInfos(), model::TFileInfoList{big});
}

TEST_F(BurnStructureTest, StatusBarAndCompilationSize)
{
    // 1,572,864 bytes are 1,536 KB, shown with German grouping as "1.536 KB"; the compilation size
    // field shows 2 for this one file.
    TFileInfo *only = AddFile(Root(), QStringLiteral("one"), 1'572'864);
    SelectInList({only});
    EXPECT_EQ(frame->StatusPanel1->text(), QStringLiteral("1 von 1 Element markiert."));
    EXPECT_EQ(frame->StatusPanel2->text(), QStringLiteral("1.536 KB"));
    frame->ShowCompilationSize();
    EXPECT_EQ(frame->CompilationSize_ed->text(), QStringLiteral("2"));
    AddFile(Root(), QStringLiteral("two"));
    frame->ShowFolder(&Root(), 0);
    frame->ListView()->selectionModel()->clearSelection();
    // Zero or more than one element takes the plural "Elementen".
    EXPECT_EQ(frame->StatusPanel1->text(), QStringLiteral("0 von 2 Elementen markiert."));
}

TEST_F(BurnStructureTest, TreeShowsFolderWhenFocusedAndDefersOtherwise)
{
    TFileInfo *a = AddFolder(Root(), QStringLiteral("A"));
    AddFolder(*a, QStringLiteral("Inner"));
    frame->SetTreeShown(true);
    frame->RefreshTree();
    frame->BurnStructure_tv->setFocus();
    // While the tree has focus, moving its current row shows that folder at once.
    QTest::keyClick(frame->BurnStructure_tv, Qt::Key_Down);
    EXPECT_EQ(frame->CurrentFolder(), a);

    frame->ListView()->setFocus();
    // With focus in the list, a change of the tree's row is only kept as pending; the shown folder
    // switches when the tree gets focus back.
    frame->BurnStructure_tv->setCurrentIndex(frame->TreeModel()->IndexOf(&Root()));
    EXPECT_TRUE(frame->TreePending());
    EXPECT_EQ(frame->CurrentFolder(), a);
    frame->BurnStructure_tv->setFocus();
    EXPECT_EQ(frame->CurrentFolder(), &Root());
    EXPECT_FALSE(frame->TreePending());
}

TEST_F(BurnStructureTest, MenusKeysAndButtons)
{
    const QList<QMenu *> menus = frame->FrameMenus();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->title(), QStringLiteral("Bearbe&iten"));
    EXPECT_EQ(frame->LargeIcons_mi->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    EXPECT_EQ(frame->CheckFiles_mi->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_FALSE(frame->Undo_mi->isEnabled());

    // Ctrl+F6 switches to view style 1, and the Report action to 2.
    QTest::keyClick(frame->ListView(), Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(frame->ViewStyle(), 1);
    EXPECT_FALSE(frame->BurnStructure_lvIcons->accessibleName().isEmpty());
    frame->Report_mi->trigger();
    EXPECT_EQ(frame->ViewStyle(), 2);
    const bool shown = frame->TreeShown();
    frame->TreeView_mi->trigger();
    EXPECT_NE(frame->TreeShown(), shown);
    // The menu text names the state the next trigger would give.
    EXPECT_EQ(frame->TreeView_mi->text(),
              shown ? QStringLiteral("&Baumansicht ein") : QStringLiteral("&Baumansicht aus"));

    // Enter on a read-only field presses the way on.
    frame->DiskStatus_ed->setFocus();
    QTest::keyClick(frame->DiskStatus_ed, Qt::Key_Return);
    // The host receives exactly one call, naming this frame.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("Next BurnStructure_fr")});
    frame->ChangeRecorder_mi->trigger();
    EXPECT_EQ(host.calls.last(), QStringLiteral("ChangeRecorder"));
}

TEST(BurnStructureProjectTaskTest, BurnRefusesAnEmptyCompilation)
{
    // Runs with its own project, host and recorder instead of the fixture; the details object is
    // static, so it lives for the whole program.
    static model::TFileDetails details;
    model::TProjectWrapper wrapper;
    wrapper.New(model::ProjectTypeUdf, model::MediumTypeDvd);
    FakeEditorHost host;
    // Without express mode the Burn button is shown, while Next stays disabled for the empty
    // compilation.
    host.express = false;
    MessageRecorder messages;
    TBurnStructure_fr frame(host);
    EXPECT_FALSE(frame.Burn_bu->isHidden());
    EXPECT_FALSE(frame.Next_bu->isEnabled());
    EXPECT_TRUE(frame.ProjectProperties_mi->isEnabled());
    EXPECT_EQ(frame.RootFolder()->IconIndex, model::TFileDetails::DvdIconIndex);
    // Burning an empty compilation shows exactly one message and makes no host call.
    frame.Burn_bu->click();
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_TRUE(messages.requests[0].text.startsWith(QStringLiteral("Ihre Zusammenstellung enthält keine")));
    EXPECT_TRUE(host.calls.isEmpty());
}

// Finds the dialog shown modally next and lets act on it.
template <typename Dialog, typename Action> void OnNextModal(Action action)
{
    // The zero-delay timer fires once the modal dialog's own event loop runs, so OnNextModal must
    // be called before the action that opens the dialog; a failing ASSERT only leaves the lambda.
    QTimer::singleShot(0, [action] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
    });
}

TEST_F(BurnStructureTest, SmallDialogsSetSortColumnsAndListSelection)
{
    TFileInfo *file = AddFile(Root(), QStringLiteral("x"), 10, QStringLiteral("Typ"), QStringLiteral("/src/x"));
    AddFile(Root(), QStringLiteral("y"));

    OnNextModal<editor::TSortBurnStructure_fo>([](editor::TSortBurnStructure_fo &dialog) {
        // Button ids carry straight over: attribute 4 and direction 1 become SortColumn 4 and
        // SortDirection 1.
        dialog.SortAttribute->button(4)->setChecked(true);
        dialog.SortDirection->button(1)->setChecked(true);
        dialog.OKBtn->click();
    });
    frame->Sort_mi->trigger();
    EXPECT_EQ(frame->SortColumn(), 4);
    EXPECT_EQ(frame->SortDirection(), 1);

    OnNextModal<editor::TDetailsBurnStructure_fo>([](editor::TDetailsBurnStructure_fo &dialog) {
        EXPECT_TRUE(dialog.Column_ckb[0]->isChecked());
        // Checkbox 0 controls column 1; once it is hidden, the list model reports four columns.
        dialog.Column_ckb[0]->setChecked(false);
        dialog.OKBtn->click();
    });
    frame->Details_mi->trigger();
    EXPECT_FALSE(frame->ColumnVisible(1));
    EXPECT_EQ(frame->ListModel()->columnCount(), 4);

    // In view style 0 the details dialog is refused with a message instead of opening.
    frame->SetViewStyle(0);
    frame->Details_mi->trigger();
    EXPECT_TRUE(messages.Texts().last().startsWith(QStringLiteral("Um die angezeigten Details")));

    frame->ListView()->selectionModel()->clearSelection();
    frame->SelectedItems_mi->trigger();
    EXPECT_EQ(messages.Texts().last(), QStringLiteral("Es sind keine Elemente in der Listenansicht markiert."));
    SelectInList({file});
    OnNextModal<editor::TSelectedItems_fo>([](editor::TSelectedItems_fo &dialog) {
        EXPECT_EQ(dialog.ViewStyle(), 0);
        ASSERT_EQ(dialog.Items->rowCount(), 1);
        // Column 1 of the dialog's table holds the entry's source path.
        EXPECT_EQ(dialog.Items->item(0, 1)->text(), QStringLiteral("/src/x"));
        dialog.Close_bu->click();
    });
    frame->SelectedItems_mi->trigger();
}

TEST_F(BurnStructureTest, ModelsPassTheModelTester)
{
    TFileInfo *a = AddFolder(Root(), QStringLiteral("b"));
    AddFolder(*a, QStringLiteral("x"));
    AddFolder(Root(), QStringLiteral("a"));
    AddFile(*a, QStringLiteral("f"));
    frame->RefreshTree();
    // Fatal mode aborts on the first inconsistency the testers find while the folder is shown and
    // the tree rebuilt below.
    QAbstractItemModelTester treeTester(frame->TreeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester listTester(frame->ListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    frame->ShowFolder(a, 0);
    frame->RefreshTree();
    const QModelIndex root = frame->TreeModel()->index(0, 0);
    // The tree lists folders alphabetically: "a" comes before "b" though "b" was added first.
    EXPECT_EQ(frame->TreeModel()->index(0, 0, root).data().toString(), QStringLiteral("a"));
    EXPECT_EQ(frame->TreeModel()->parent(frame->TreeModel()->IndexOf(a)), root);
}

TEST_F(BurnStructureTest, HugeFolderAndDeepChain)
{
    TFileInfo *big = AddFolder(Root(), QStringLiteral("big"));
    // Files are added in reverse name order with growing sizes; the list still starts with f0, so
    // it is sorted by name, not by insertion.
    for (int i = 0; i < 100'000; ++i)
        AddFile(*big, QStringLiteral("f%1").arg(99'999 - i), i);
    frame->ShowFolder(big, 0);
    EXPECT_EQ(frame->ListModel()->rowCount(), 100'000);
    EXPECT_EQ(frame->ListModel()->Entry(0)->Name, QStringLiteral("f0"));

    TFileInfo *deep = &Root();
    for (int i = 0; i < 100; ++i)
        deep = AddFolder(*deep, QStringLiteral("d%1").arg(i));
    frame->RefreshTree();
    frame->ShowFolder(deep, 0);
    // 100 levels plus the root give 101 address box entries.
    EXPECT_EQ(frame->BurnStructure_cbex->count(), 101);
    EXPECT_EQ(frame->TreeModel()->Folder(frame->BurnStructure_tv->currentIndex()), deep);
    frame->CheckProjectFiles();
    // Only the 100,000 files count; the deep chain adds nothing but folders.
    EXPECT_TRUE(messages.Texts().last().contains(QStringLiteral("Untersuchte Dateien:\t\t 100000")));
}

} // namespace
} // namespace quenda::test
