// SPDX-License-Identifier: GPL-2.0-or-later
// The file requester over a small folder tree made for each test.
#include "Requester.h"

#include "EventOutput.h"
#include "MessageRecorder.h"
#include "RequesterModel.h"
#include "RequesterTestSupport.h"
#include "SortRequester.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace quenda::test {
namespace {

using editor::TRequester_fr;

// Each test gets a fresh temporary tree. The top folder lists five rows (sub, .hidden, a.jpg,
// b.JPG, c.txt), because deeper/ and its file stay inside sub.
class Requester : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name : {"a.jpg", "b.JPG", "c.txt", "sub/inner.txt", "sub/deeper/x.txt", ".hidden"})
            Touch(QString::fromLatin1(name));
        requester.resize(700, 500);
        requester.show();
        ASSERT_TRUE(requester.OpenFolder(dir.path()));
        // The file-system model fills in asynchronously, so the test polls until all five rows
        // appear. On timeout it prints whatever rows were listed.
        ASSERT_TRUE(WaitFor([this] { return Listed().size() == 5; })) << Listed().join(' ').toStdString();
    }

    // Creates the parent folders first, so "sub/deeper/x.txt" makes two folders. The file is
    // closed when QFile goes out of scope at the end of the call.
    void Touch(const QString &relative, const QByteArray &content = "x")
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Maps the current folder's index from the file-system model through the list's proxy model.
    // Rows are counted and read under this index.
    QModelIndex Root() const
    {
        auto *model = requester.ListModel();
        return model->mapFromSource(model->FileSystem()->index(requester.CurrentFolder()));
    }

    // The names the list shows, in list order.
    QStringList Listed() const
    {
        QStringList names;
        auto *model = requester.ListModel();
        for (int row = 0; row < model->rowCount(Root()); ++row)
            names << model->index(row, 0, Root()).data().toString();
        return names;
    }

    // Returns an invalid index when no listed row has that name.
    QModelIndex Row(const QString &name) const
    {
        auto *model = requester.ListModel();
        for (int row = 0; row < model->rowCount(Root()); ++row) {
            if (model->index(row, 0, Root()).data().toString() == name)
                return model->index(row, 0, Root());
        }
        return {};
    }

    // Clears the selection first, so afterwards exactly the given names are selected, as whole
    // rows.
    void Select(const QStringList &names)
    {
        auto *selection = requester.Requester_lv->selectionModel();
        selection->clear();
        for (const QString &name : names)
            selection->select(Row(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Replaces the address text and presses Return, which is the action that makes the requester
    // resolve the typed address.
    void TypeAddress(const QString &text)
    {
        QLineEdit *edit = requester.Requester_cbex->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // The path is cleaned so it compares equal to CurrentFolder. For example, after typing
    // "deeper/", the result is expected to be Path("sub/deeper") with no trailing slash.
    QString Path(const QString &relative) const { return QDir::cleanPath(dir.filePath(relative)); }

    QTemporaryDir dir;
    MessageRecorder messages;
    TRequester_fr requester;
};

// The table has seven types, and index 0 means all files. Matching is case sensitive: "foto.jpg"
// passes type 2 but "foto.JPG" and "foto.Jpg" do not. "x.docx" fails type 4 even though it starts
// with ".doc". The extensionless "liesmich" shows only under type 0.
TEST(RequesterFileTypes, ExtensionsMatchWithTheirLetterCase)
{
    const auto &types = editor::RequesterFileTypes();
    ASSERT_EQ(types.size(), 7);
    EXPECT_EQ(types.at(0).Caption, QStringLiteral("Alle Dateien (*.*)"));
    struct Case
    {
        const char *name;
        int type;
        bool shown;
    } cases[] = {{"foto.jpg", 2, true},  {"foto.JPG", 2, false},  {"foto.Jpg", 2, false}, {"film.mp4", 1, true},
                 {"film.mp4", 6, true},  {"musik.mp3", 6, false}, {"liesmich", 5, false}, {"liesmich", 0, true},
                 {"a.tar.pdf", 5, true}, {"bild.jpeg", 2, true},  {"x.doc", 4, true},     {"x.docx", 4, false}};
    for (const Case &c : cases)
        EXPECT_EQ(editor::FileMatchesType(QString::fromLatin1(c.name), types.at(c.type)), c.shown)
            << c.name << " type " << c.type;
}

TEST_F(Requester, StartsInTheHomeFolderWithHiddenFilesAndRootAbove)
{
    // A requester that never had OpenFolder called starts in the home folder, and "/" is the first
    // item of its address box.
    TRequester_fr fresh;
    EXPECT_EQ(fresh.CurrentFolder(), QDir::cleanPath(QDir::homePath()));
    EXPECT_EQ(fresh.Requester_cbex->itemText(0), QStringLiteral("/"));
    // ".hidden" is listed, so hidden files are shown.
    EXPECT_TRUE(Listed().contains(QStringLiteral(".hidden")));
    EXPECT_EQ(requester.Requester_cbex->currentText(), dir.path());
    // Folders first, then files by name.
    EXPECT_EQ(Listed(), (QStringList{"sub", ".hidden", "a.jpg", "b.JPG", "c.txt"}));
}

TEST_F(Requester, FileTypeFiltersWithLetterCaseWhenTheNextFolderOpens)
{
    // Changing the type alone does not filter the listing; the filter takes effect only when a
    // folder opens next.
    requester.FileType_cb->setCurrentIndex(2); // Bilder
    QTest::qWait(50);
    EXPECT_EQ(Listed().size(), 5) << "choosing a type leaves the listing as it is";

    // Going up and then back reopens the folder so the type applies. Folders stay listed, and
    // b.JPG drops out because of its letter case, leaving sub and a.jpg.
    requester.OpenParentFolder_buClick();
    requester.OpenFolder(dir.path());
    ASSERT_TRUE(WaitFor([this] { return Listed().size() == 2; })) << Listed().join(' ').toStdString();
    EXPECT_EQ(Listed(), (QStringList{"sub", "a.jpg"}));

    // Setting the type back to all files and reopening brings back all five rows.
    requester.FileType_cb->setCurrentIndex(0);
    requester.OpenFolder(dir.path());
    ASSERT_TRUE(WaitFor([this] { return Listed().size() == 5; }));
}

TEST_F(Requester, AddressBoxResolvesAbsoluteAndSubfolderNamesAndAnnouncesUnknownOnes)
{
    // A bare name is resolved as a subfolder of the folder shown.
    TypeAddress(QStringLiteral("sub"));
    EXPECT_EQ(requester.CurrentFolder(), Path("sub"));
    EXPECT_EQ(requester.Requester_cbex->currentText(), Path("sub"));

    TypeAddress(QStringLiteral("deeper/"));
    EXPECT_EQ(requester.CurrentFolder(), Path("sub/deeper"));

    TypeAddress(dir.path());
    EXPECT_EQ(requester.CurrentFolder(), dir.path());
    EXPECT_TRUE(messages.requests.empty());

    // Neither a folder nor a subfolder of the one shown: event 1, the list stays.
    TypeAddress(QStringLiteral("gibtsnicht"));
    TypeAddress(QStringLiteral("c.txt"));
    EXPECT_EQ(requester.CurrentFolder(), dir.path());
    ASSERT_EQ(messages.requests.size(), 2u) << messages.Texts().join("|").toStdString();
    EXPECT_EQ(messages.requests.at(0).text, profiles::EventMessage(1).Text);

    // A relative name never means a folder below the program's working folder.
    QDir::setCurrent(dir.filePath(QStringLiteral("sub")));
    requester.OpenFolder(QDir::rootPath());
    TypeAddress(QStringLiteral("deeper"));
    EXPECT_EQ(requester.CurrentFolder(), QStringLiteral("/"));
    EXPECT_EQ(messages.requests.size(), 3u);
}

TEST_F(Requester, EnterOpensTheFolderAndBackspaceGoesUp)
{
    QTreeView *list = requester.Requester_lv;
    list->setFocus();
    // Selecting a folder copies its name into the file name field. Pressing Return opens it and
    // empties the field.
    Select({QStringLiteral("sub")});
    list->setCurrentIndex(Row(QStringLiteral("sub")));
    EXPECT_EQ(requester.FileName_ed->text(), QStringLiteral("sub"));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(requester.CurrentFolder(), Path("sub"));
    EXPECT_TRUE(requester.FileName_ed->text().isEmpty());
    ASSERT_TRUE(WaitFor([this] { return Listed() == QStringList{"deeper", "inner.txt"}; }));

    // Enter on a file opens nothing.
    list->setCurrentIndex(Row(QStringLiteral("inner.txt")));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(requester.CurrentFolder(), Path("sub"));

    // Backspace goes to the parent folder. The status counts zero selected out of the five rows
    // there.
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(requester.CurrentFolder(), dir.path());
    EXPECT_EQ(requester.Status_st->text(), QStringLiteral("0 von 5 Elementen markiert."));
}

TEST_F(Requester, AddEmitsTheSelectedPathsInListOrderAndClosesFirst)
{
    // The lambdas record the order in which the two signals arrive, while the spy captures the
    // paths that were emitted.
    QSignalSpy added(&requester, &TRequester_fr::AddFilesRequested);
    QStringList order;
    QObject::connect(&requester, &TRequester_fr::CloseRequested, [&order] { order << "close"; });
    QObject::connect(&requester, &TRequester_fr::AddFilesRequested, [&order] { order << "add"; });

    // The selection is made in the order c, sub, a, but the paths are expected in list order: the
    // folder first, then the files by name. With several rows selected, the file name field stays
    // empty.
    Select({QStringLiteral("c.txt"), QStringLiteral("sub"), QStringLiteral("a.jpg")});
    EXPECT_TRUE(requester.FileName_ed->text().isEmpty());
    EXPECT_EQ(requester.Status_st->text(), QStringLiteral("3 von 5 Elementen markiert."));
    QTest::mouseClick(requester.AddFilesToBurnList, Qt::LeftButton);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.at(0).at(0).toStringList(), (QStringList{Path("sub"), Path("a.jpg"), Path("c.txt")}));
    EXPECT_EQ(order, (QStringList{"close", "add"}));
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(Requester, AddWithoutSelectionTakesATypedNameOrAsks)
{
    QSignalSpy added(&requester, &TRequester_fr::AddFilesRequested);
    QSignalSpy closed(&requester, &TRequester_fr::CloseRequested);
    // With no selection and no typed name, the requester asks for a choice and emits neither
    // signal.
    QTest::mouseClick(requester.AddFilesToBurnList, Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), QStringList{"Bitte wählen Sie mindestens eine Datei oder einen Ordner aus!"});
    EXPECT_EQ(added.size(), 0);
    EXPECT_EQ(closed.size(), 0);

    Select({QStringLiteral("b.JPG")});
    EXPECT_EQ(requester.FileName_ed->text(), QStringLiteral("b.JPG"));
    requester.Requester_lv->selectionModel()->clear();
    EXPECT_TRUE(requester.FileName_ed->text().isEmpty());

    // A typed name that does not exist raises a second message and adds nothing. An existing name
    // is taken as a file in the current folder.
    requester.FileName_ed->setText(QStringLiteral("keine.txt"));
    QTest::mouseClick(requester.AddFilesToBurnList, Qt::LeftButton);
    EXPECT_EQ(messages.requests.size(), 2u);
    requester.FileName_ed->setText(QStringLiteral("c.txt"));
    QTest::mouseClick(requester.AddFilesToBurnList, Qt::LeftButton);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.at(0).at(0).toStringList(), QStringList{Path("c.txt")});

    // The count reaches two because the successful add had already emitted CloseRequested once.
    QTest::mouseClick(requester.CloseFrame, Qt::LeftButton);
    EXPECT_EQ(closed.size(), 2);
    EXPECT_EQ(added.size(), 1);
}

TEST_F(Requester, HeaderClicksToggleTheDirectionOfTheSortColumn)
{
    QHeaderView *header = requester.Requester_lv->header();
    // Emits sectionClicked directly, so the header's own sort handling is bypassed. Clicking the
    // current column (0, ascending) flips it to descending, which puts c.txt first. A new column
    // starts ascending, and returning to column 0 is ascending too.
    const auto click = [header](int column) { Q_EMIT header->sectionClicked(column); };
    click(0);
    EXPECT_FALSE(requester.SortAscending());
    EXPECT_EQ(Listed().first(), QStringLiteral("c.txt"));
    click(0);
    EXPECT_TRUE(requester.SortAscending());
    EXPECT_EQ(Listed().first(), QStringLiteral("sub"));
    click(1);
    EXPECT_EQ(requester.SortColumn(), 1);
    EXPECT_TRUE(requester.SortAscending());
    click(0);
    EXPECT_EQ(requester.SortColumn(), 0);
    EXPECT_TRUE(requester.SortAscending());
}

TEST_F(Requester, SortDialogShowsADescendingSortAndKeepsIt)
{
    // Sets column 3 descending so the dialog can be checked to show both. Picking the size
    // attribute and pressing OK changes only the column; the direction stays descending.
    requester.SetSort(3, false);
    int shownColumn = -1;
    bool shownDescending = false;
    const auto sortWatch = OnNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<editor::TSortRequester_fo *>(modal);
        ASSERT_NE(dialog, nullptr);
        shownColumn = dialog->Column();
        shownDescending = dialog->findChild<QRadioButton *>(QStringLiteral("SortDirection_rg_1"))->isChecked();
        dialog->findChild<QRadioButton *>(QStringLiteral("SortAttribute_rg_1"))->click(); // Größe
        QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
    });
    requester.Sort_mi->trigger();
    EXPECT_EQ(shownColumn, 3);
    EXPECT_TRUE(shownDescending);
    EXPECT_EQ(requester.SortColumn(), 1);
    EXPECT_FALSE(requester.SortAscending());

    // Cancelling changes nothing.
    const auto cancelWatch = OnNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<editor::TSortRequester_fo *>(modal);
        dialog->findChild<QRadioButton *>(QStringLiteral("SortDirection_rg_0"))->click();
        QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    });
    requester.Sort_mi->trigger();
    EXPECT_FALSE(requester.SortAscending());
}

TEST_F(Requester, ViewMenuSwitchesStylesAndTheTree)
{
    // By default the style is 2 with details checked and the tree shown. Choosing List switches to
    // style 1 and the icon view, and the label's buddy follows whichever view is active.
    EXPECT_EQ(requester.ViewStyle(), 2);
    EXPECT_TRUE(requester.Details_mi->isChecked());
    EXPECT_TRUE(requester.TreeShown());
    EXPECT_EQ(requester.ShowTree_mi->text(), QStringLiteral("&Baumansicht aus"));
    requester.List_mi->trigger();
    EXPECT_EQ(requester.ViewStyle(), 1);
    EXPECT_EQ(requester.ListView(), static_cast<QAbstractItemView *>(requester.RequesterIcons_lv));
    EXPECT_EQ(requester.Requester_lv_st->buddy(), requester.ListView());
    EXPECT_FALSE(requester.Details_mi->isChecked());
    requester.ShowTree_mi->trigger();
    EXPECT_FALSE(requester.TreeShown());
    EXPECT_EQ(requester.ShowTree_mi->text(), QStringLiteral("&Baumansicht ein"));

    // The tree follows the list and opens folders of its own.
    requester.ShowTree_mi->trigger();
    requester.Requester_tv->setCurrentIndex(
        static_cast<QFileSystemModel *>(requester.Requester_tv->model())->index(Path("sub")));
    EXPECT_EQ(requester.CurrentFolder(), Path("sub"));
}

} // namespace
} // namespace quenda::test
