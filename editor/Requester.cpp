// SPDX-License-Identifier: GPL-2.0-or-later
#include "Requester.h"

#include "EventOutput.h"
#include "ItemViews.h"
#include "MessageDialog.h"
#include "RequesterModel.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace quenda::editor {

namespace {

// Lists folders and files, including hidden ones, but not the "." and ".." entries.
constexpr QDir::Filters kListed = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;

// Sets the object name and returns the same widget, so a widget can be created and named in one
// expression.
template <typename T> T *Named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Two file system models are built. m_fileSystem feeds the list views through the m_listModel
// proxy, and m_folders, limited to folders, feeds the tree.
TRequester_fr::TRequester_fr(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Requester_fr"));

    m_fileSystem = new QFileSystemModel(this);
    m_fileSystem->setFilter(kListed);
    // Both models are read-only, so the views cannot rename or delete files through them.
    m_fileSystem->setReadOnly(true);
    m_fileSystem->setRootPath(QStringLiteral("/"));
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_folders->setReadOnly(true);
    m_folders->setRootPath(QStringLiteral("/"));
    m_listModel = new TRequesterListModel(m_fileSystem, this);

    CreateControls();
    CreateMenu();
    LayoutControls();
    ApplyProfile();
    SetSort(0, true);
    // The home folder is opened last. OpenFolder sets the views' root indexes, the tree's current
    // folder, the address box and the status text, and all of these must already exist.
    OpenFolder(QDir::homePath());
}

TRequester_fr::~TRequester_fr() = default;

void TRequester_fr::CreateControls()
{
    // Created in tab order; each label is its field's sibling so that it names the field.
    Requester_st = Named(new QLabel(QStringLiteral("Ad&resse:"), this), "Requester_st");
    Requester_cbex = Named(new QComboBox(this), "Requester_cbex");
    Requester_cbex->setEditable(true);
    Requester_cbex->setInsertPolicy(QComboBox::NoInsert);
    Requester_cbex->setCompleter(nullptr); // completing from the ancestors would fight typed names
    Requester_st->setBuddy(Requester_cbex);
    OpenParentFolder_bu = Named(new QPushButton(QStringLiteral("&Eine Ebene hinauf"), this), "OpenParentFolder_bu");

    Splitter = Named(new QSplitter(Qt::Horizontal, this), "Splitter");
    Splitter->setChildrenCollapsible(false);
    auto *treePanel = Named(new QWidget(Splitter), "TreePanel");
    Requester_tv_st = Named(new QLabel(QStringLiteral("Bau&mansicht"), treePanel), "Requester_tv_st");
    Requester_tv = Named(new platform::TTreeView(treePanel), "Requester_tv");
    Requester_tv->setModel(m_folders);
    // Only the name column of the folder tree stays visible; every column from 1 on is hidden.
    for (int column = 1; column < m_folders->columnCount(); ++column)
        Requester_tv->hideColumn(column);
    Requester_tv->setHeaderHidden(true);
    Requester_tv->setRootIsDecorated(false);
    Requester_tv->setAccessibleName(QStringLiteral("Baumansicht"));
    Requester_tv_st->setBuddy(Requester_tv);
    auto *treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(Requester_tv_st);
    treeLayout->addWidget(Requester_tv);

    auto *listPanel = Named(new QWidget(Splitter), "ListPanel");
    Requester_lv_st = Named(new QLabel(QStringLiteral("&Listenansicht"), listPanel), "Requester_lv_st");
    ListStack = Named(new QStackedWidget(listPanel), "ListStack");
    auto *listView = new platform::TTreeView(ListStack);
    auto *iconView = new platform::TListView(ListStack);
    // The status text is refreshed before it is read, so the views get the current counts and not
    // stale text.
    const auto markedText = [this] {
        UpdateStatusBar();
        return Status_st->text();
    };
    listView->SetMarkedText(markedText);
    iconView->SetMarkedText(markedText);
    Requester_lv = Named(listView, "Requester_lv");
    Requester_lv->setModel(m_listModel);
    Requester_lv->setRootIsDecorated(false);
    Requester_lv->setItemsExpandable(false);
    Requester_lv->setSortingEnabled(false);
    Requester_lv->header()->setSectionsClickable(true);
    Requester_lv->header()->setSortIndicatorShown(true);
    RequesterIcons_lv = Named(iconView, "RequesterIcons_lv");
    RequesterIcons_lv->setModel(m_listModel);
    // The icon view shares the detail view's selection model. A selection made in either view
    // therefore shows in both, and SelectedPaths, which reads Requester_lv, sees it.
    RequesterIcons_lv->setSelectionModel(Requester_lv->selectionModel());
    RequesterIcons_lv->setResizeMode(QListView::Adjust);
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(Requester_lv), static_cast<QAbstractItemView *>(RequesterIcons_lv)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setAccessibleName(QStringLiteral("Listenansicht"));
        // The filter goes on each view and on its viewport. Keys reach the view, while mouse
        // releases reach the viewport; eventFilter handles both.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        ListStack->addWidget(view);
    }
    // Starting pixel widths of the detail view's first four columns.
    const int widths[] = {115, 50, 100, 80};
    for (int column = 0; column < 4; ++column)
        Requester_lv->setColumnWidth(column, widths[column]);
    Requester_lv_st->setBuddy(Requester_lv);
    auto *listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(Requester_lv_st);
    listLayout->addWidget(ListStack);
    // Only the list panel (index 1) takes extra width when the frame grows.
    Splitter->setStretchFactor(1, 1);

    FileName_st = Named(new QLabel(QStringLiteral("Datei&name:"), this), "FileName_st");
    FileName_ed = Named(new QLineEdit(this), "FileName_ed");
    FileName_st->setBuddy(FileName_ed);
    FileType_st = Named(new QLabel(QStringLiteral("Datei&typ:"), this), "FileType_st");
    FileType_cb = Named(new QComboBox(this), "FileType_cb");
    for (const TRequesterFileType &type : RequesterFileTypes())
        FileType_cb->addItem(type.Caption);
    FileType_cb->setCurrentIndex(0);
    FileType_st->setBuddy(FileType_cb);
    AddFilesToBurnList = Named(new QPushButton(QStringLiteral("Hinzu&fügen"), this), "AddFilesToBurnList");
    CloseFrame = Named(new QPushButton(QStringLiteral("&Schliessen"), this), "CloseFrame");
    // No default button: Enter belongs to the list (open a folder) and the address box.

    StatusBar = Named(new QStatusBar(this), "StatusBar");
    StatusBar->setSizeGripEnabled(false);
    Status_st = Named(new QLabel(StatusBar), "Status_st");
    Status_st->setMinimumWidth(100);
    StatusBar->addWidget(Status_st, 1);

    // The tab chain includes both list views; only the one shown in ListStack can take focus.
    setTabOrder(Requester_cbex, OpenParentFolder_bu);
    setTabOrder(OpenParentFolder_bu, Requester_tv);
    setTabOrder(Requester_tv, Requester_lv);
    setTabOrder(Requester_lv, RequesterIcons_lv);
    setTabOrder(RequesterIcons_lv, FileName_ed);
    setTabOrder(FileName_ed, FileType_cb);
    setTabOrder(FileType_cb, AddFilesToBurnList);
    setTabOrder(AddFilesToBurnList, CloseFrame);

    // The address box's Return and Enter are taken in eventFilter.
    Requester_cbex->lineEdit()->installEventFilter(this);
    // The combo box has the focus and hands keys to its line edit past that filter.
    Requester_cbex->installEventFilter(this);
    // activated is emitted only for a user's choice. FillAddressBox also blocks signals while it
    // refills the box.
    connect(Requester_cbex, &QComboBox::activated, this, &TRequester_fr::Requester_cbexActivated);
    connect(OpenParentFolder_bu, &QPushButton::clicked, this, &TRequester_fr::OpenParentFolder_buClick);
    // OpenFolder sets the tree's current index itself under m_syncingTree, so this handler skips
    // changes it did not cause.
    connect(Requester_tv->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TRequester_fr::Requester_tvChange);
    connect(Requester_lv->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TRequester_fr::Requester_lvSelectionChange);
    connect(Requester_lv, &QAbstractItemView::doubleClicked, this, &TRequester_fr::Requester_lvDblClick);
    connect(RequesterIcons_lv, &QAbstractItemView::doubleClicked, this, &TRequester_fr::Requester_lvDblClick);
    connect(Requester_lv->header(), &QHeaderView::sectionClicked, this, &TRequester_fr::Requester_lvHeaderClick);
    connect(FileType_cb, &QComboBox::currentIndexChanged, this, &TRequester_fr::FileType_cbChange);
    connect(AddFilesToBurnList, &QPushButton::clicked, this, &TRequester_fr::AddFilesToBurnListClick);
    connect(CloseFrame, &QPushButton::clicked, this, &TRequester_fr::CloseFrameClick);
    connect(Splitter, &QSplitter::splitterMoved, this, &TRequester_fr::SplitterMoved);
    // The file system is read in the background: the counts follow as entries arrive.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_listModel, signal, this, &TRequester_fr::UpdateStatusBar);
    // A reset or a re-sort changes the count or order without row signals, so the status text
    // follows these too.
    connect(m_listModel, &QAbstractItemModel::modelReset, this, &TRequester_fr::UpdateStatusBar);
    connect(m_listModel, &QAbstractItemModel::layoutChanged, this, &TRequester_fr::UpdateStatusBar);
}

void TRequester_fr::LayoutControls()
{
    auto *address = new QHBoxLayout;
    address->addWidget(Requester_st);
    address->addWidget(Requester_cbex, 1);
    address->addWidget(OpenParentFolder_bu);
    auto *bottom = new QGridLayout;
    bottom->addWidget(FileName_st, 0, 0);
    bottom->addWidget(FileName_ed, 0, 1);
    bottom->addWidget(AddFilesToBurnList, 0, 2);
    bottom->addWidget(FileType_st, 1, 0);
    bottom->addWidget(FileType_cb, 1, 1);
    bottom->addWidget(CloseFrame, 1, 2);
    bottom->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(address);
    layout->addWidget(Splitter, 1);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar);
}

QModelIndex TRequester_fr::ListRoot() const
{
    // The folder shown is mapped from the file system model into the list proxy, because both
    // views use the proxy and need its index as their root.
    return m_listModel->mapFromSource(m_fileSystem->index(m_currentFolder));
}

QAbstractItemView *TRequester_fr::ListView() const
{
    // Requester_lv is used only when m_viewStyle is 2; any other value gives the icon view.
    return m_viewStyle == 2 ? static_cast<QAbstractItemView *>(Requester_lv)
                            : static_cast<QAbstractItemView *>(RequesterIcons_lv);
}

bool TRequester_fr::OpenFolder(const QString &path)
{
    const QFileInfo info(path);
    // An empty path, or one that is not a folder, changes nothing and returns false.
    if (path.isEmpty() || !info.isDir())
        return false;
    // The path is stored absolute and cleaned. For example, "/home/a/../b/" becomes "/home/b", so
    // comparisons with paths the models return can match.
    m_currentFolder = QDir::cleanPath(info.absoluteFilePath());
    m_listModel->ActivateChosenFileType();
    // The file system model reads the folder's entries in the background, so the list fills as
    // they arrive.
    m_fileSystem->setRootPath(m_currentFolder);
    const QModelIndex root = ListRoot();
    // The old selection names entries of the previous folder. Clearing it on the shared model
    // empties both views' selection before the root changes.
    Requester_lv->selectionModel()->clear();
    Requester_lv->setRootIndex(root);
    RequesterIcons_lv->setRootIndex(root);

    const QModelIndex folder = m_folders->index(m_currentFolder);
    // While m_syncingTree is set, Requester_tvChange ignores the tree's new current index and does
    // not call OpenFolder again.
    m_syncingTree = true;
    // Every ancestor is expanded so the current folder is visible in the tree.
    for (QModelIndex ancestor = folder.parent(); ancestor.isValid(); ancestor = ancestor.parent())
        Requester_tv->expand(ancestor);
    Requester_tv->setCurrentIndex(folder);
    Requester_tv->scrollTo(folder);
    m_syncingTree = false;

    FillAddressBox();
    UpdateStatusBar();
    return true;
}

void TRequester_fr::FillAddressBox()
{
    // The folder and its ancestors, root first; choosing one goes there.
    QStringList chain;
    // Walks up from the folder, adding each level at the front. "/home/b" gives "/", "/home",
    // "/home/b"; the loop stops at the root or when cdUp fails.
    for (QDir dir(m_currentFolder);;) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    // Signals are blocked so that clearing and refilling the box emits nothing to the handlers.
    const QSignalBlocker blocker(Requester_cbex);
    Requester_cbex->clear();
    for (const QString &folder : chain)
        Requester_cbex->addItem(m_fileSystem->fileIcon(m_fileSystem->index(folder)), folder, folder);
    // The last item is the current folder. The chain is never empty, because it always holds at
    // least that folder.
    Requester_cbex->setCurrentIndex(int(chain.size()) - 1);
    Requester_cbex->setEditText(m_currentFolder);
}

QStringList TRequester_fr::SelectedPaths() const
{
    QModelIndexList rows = Requester_lv->selectionModel()->selectedRows();
    // Sorting by row returns the paths in list order, not in the order the rows were picked.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex &row : rows)
        paths << m_fileSystem->filePath(m_listModel->mapToSource(row));
    return paths;
}

void TRequester_fr::AddFilesToBurnListClick()
{
    QStringList paths = SelectedPaths();
    // A typed name is used only when nothing is selected.
    if (paths.isEmpty() && !FileName_ed->text().isEmpty()) {
        // A name typed into the field is taken when it names an entry of the folder shown.
        const QString typed = QDir(m_currentFolder).absoluteFilePath(FileName_ed->text());
        if (QFileInfo::exists(typed))
            paths << QDir::cleanPath(typed);
    }
    if (paths.isEmpty()) {
        platform::MessageDlg(QStringLiteral("Bitte wählen Sie mindestens eine Datei oder einen Ordner aus!"),
                             platform::TMsgDlgType::mtInformation, platform::mbOK, this);
        return;
    }
    Q_EMIT CloseRequested();
    Q_EMIT AddFilesRequested(paths);
}

void TRequester_fr::CloseFrameClick()
{
    Q_EMIT CloseRequested();
}

void TRequester_fr::OpenParentFolder_buClick()
{
    QDir dir(m_currentFolder);
    // cdUp fails at the root, so the button does nothing there.
    if (dir.cdUp())
        OpenFolder(dir.absolutePath());
}

void TRequester_fr::Requester_cbexEnter()
{
    QString text = Requester_cbex->currentText();
    if (text.isEmpty())
        return;
    // Example: "docs" typed while "/home/b" is shown becomes "docs/". It is not absolute, so
    // "/home/b/docs/" is tested, and OpenFolder cleans it to "/home/b/docs".
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    // A relative name means a folder below the one shown, never one below the program's
    // working folder.
    QString target;
    if (QDir::isAbsolutePath(text) && QFileInfo(text).isDir())
        target = text;
    else if (const QString below = m_currentFolder + QLatin1Char('/') + text;
             !QDir::isAbsolutePath(text) && QFileInfo(below).isDir())
        target = below;
    if (target.isEmpty()) {
        // When neither reading names a folder, the folder shown stays and only the event output is
        // called.
        profiles::ShowEvent(1);
        return;
    }
    OpenFolder(target);
}

void TRequester_fr::Requester_cbexActivated(int index)
{
    const QString folder = Requester_cbex->itemData(index).toString();
    // Choosing the folder already shown, or an item without a path, does nothing.
    if (!folder.isEmpty() && folder != m_currentFolder)
        OpenFolder(folder);
}

void TRequester_fr::Requester_tvChange()
{
    // Skips the index changes that OpenFolder makes itself while syncing the tree.
    if (m_syncingTree)
        return;
    const QString folder = m_folders->filePath(Requester_tv->currentIndex());
    if (!folder.isEmpty() && folder != m_currentFolder)
        OpenFolder(folder);
    // The name field is cleared only while no list row is selected, so a name that still matches a
    // selection is kept.
    if (Requester_lv->selectionModel()->selectedRows().isEmpty())
        FileName_ed->clear();
    UpdateStatusBar();
}

void TRequester_fr::FileType_cbChange(int index)
{
    m_listModel->SetChosenFileType(index);
}

void TRequester_fr::Requester_lvSelectionChange()
{
    const QModelIndexList rows = Requester_lv->selectionModel()->selectedRows();
    // The name field mirrors exactly one selected entry; with none or several selected it is
    // emptied.
    if (rows.size() == 1)
        FileName_ed->setText(m_fileSystem->fileName(m_listModel->mapToSource(rows.first())));
    else
        FileName_ed->clear();
    UpdateStatusBar();
}

void TRequester_fr::Requester_lvDblClick(const QModelIndex &index)
{
    // The field is cleared for any double-click, including one on a file, which OpenListEntry does
    // not open.
    FileName_ed->clear();
    OpenListEntry(index);
}

void TRequester_fr::OpenListEntry(const QModelIndex &index)
{
    // The index is moved to column 0 before mapping, so a click in any column of a row names the
    // same entry.
    const QModelIndex source = m_listModel->mapToSource(index.siblingAtColumn(0));
    // Only folders open; files and invalid indexes are ignored.
    if (source.isValid() && m_fileSystem->isDir(source))
        OpenFolder(m_fileSystem->filePath(source));
}

void TRequester_fr::UpdateStatusBar()
{
    // Counts only the entries the file system model has read so far. The rowsInserted and
    // rowsRemoved connections refresh the text as more arrive.
    const int count = m_listModel->rowCount(ListRoot());
    const qsizetype selected = Requester_lv->selectionModel()->selectedRows().size();
    // For example, one selected of three gives "1 von 3 Elementen markiert."; a count of exactly 1
    // uses "Element".
    Status_st->setText(QStringLiteral("%1 von %2 %3 markiert.")
                           .arg(selected)
                           .arg(count)
                           .arg(count == 1 ? QStringLiteral("Element") : QStringLiteral("Elementen")));
}

bool TRequester_fr::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the address box is ours alone: the combo box would also pick a matching item.
    if ((watched == Requester_cbex->lineEdit() || watched == Requester_cbex) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true consumes the key, so neither the line edit nor the combo box acts on
            // it.
            Requester_cbexEnter();
            return true;
        }
    }
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(Requester_lv), static_cast<QAbstractItemView *>(RequesterIcons_lv)}) {
        if (watched == view)
            return ListKeyEvent(view, event) || QWidget::eventFilter(watched, event);
        // A mouse release on the viewport may have changed the selection, so the status text is
        // refreshed. The event still passes on.
        if (watched == view->viewport() && event->type() == QEvent::MouseButtonRelease)
            UpdateStatusBar();
    }
    return QWidget::eventFilter(watched, event);
}

bool TRequester_fr::ListKeyEvent(QAbstractItemView *view, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Any modifier other than the keypad flag lets the key through to the view, so
        // Shift+Return or Ctrl+F5 keep their default behaviour, while keypad Enter is still
        // handled here.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OpenListEntry(view->currentIndex());
            return true;
        case Qt::Key_Backspace:
            OpenParentFolder_buClick();
            return true;
        case Qt::Key_F5:
            // F5 opens the current folder again: the root path is set anew and the views, tree,
            // address box and status text are rebuilt.
            OpenFolder(m_currentFolder);
            return true;
        default:
            return false;
        }
    }
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // On release the name field is cleared after Return, Enter or Backspace. Every release
        // refreshes the status, since arrow keys may have moved the selection.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Backspace)
            FileName_ed->clear();
        UpdateStatusBar();
    }
    return false;
}

} // namespace quenda::editor
