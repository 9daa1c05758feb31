// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnStructure.h"
#include "ItemViews.h"
#include "ProfileSettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace quenda::editor {

namespace {

// The buddy lets the label's & mnemonic move focus to the widget it names.
QLabel *MakeLabel(const QString &text, QWidget *buddy, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy);
    return label;
}

// MakeButton creates a button with the given text and object name. Enter is routed to the button
// as the following comment describes.
QPushButton *MakeButton(const QString &text, QWidget *parent, const char *name)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // A focused button takes Enter itself; elsewhere the frame passes Enter to its default button.
    button->setAutoDefault(true);
    return button;
}

// Both list views share this setup: extended row selection, no editing triggered by clicks,
// internal drag and drop that moves by default, and context menus routed through
// customContextMenuRequested to ContextMenuPopup, as wired in ConnectViews.
void SetupListView(QAbstractItemView *view)
{
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setAccessibleName(QStringLiteral("Listenansicht:"));
}

// A caption editor has the focus inside the view.
bool IsEditing(QWidget *view)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && focus != view && view->isAncestorOf(focus);
}

} // namespace

// Builds every child widget and layout of the frame. m_treeModel and m_listModel must exist before
// this runs, because the views are bound to them here. ConnectViews must run afterwards, because
// it uses these widgets.
void TBurnStructure_fr::CreateControls()
{
    BurnStructure_cbex = new QComboBox(this);
    BurnStructure_cbex->setObjectName(QStringLiteral("BurnStructure_cbex"));
    BurnStructure_cbex->setEditable(true);
    // Addresses typed into the box are not added to its item list.
    BurnStructure_cbex->setInsertPolicy(QComboBox::NoInsert);
    BurnStructure_cbex->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *addressLabel = MakeLabel(QStringLiteral("Ad&resse:"), BurnStructure_cbex, this, "Address_st");
    OpenParentFolder_bu = MakeButton(QStringLiteral("&Eine Ebene hinauf"), this, "OpenParentFolder_bu");

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("BurnStructure_sp"));
    m_splitter->setChildrenCollapsible(false);
    m_treePane = new QWidget(m_splitter);
    BurnStructure_tv = new platform::TTreeView(m_treePane);
    BurnStructure_tv->setObjectName(QStringLiteral("BurnStructure_tv"));
    BurnStructure_tv->setHeaderHidden(true);
    BurnStructure_tv->setModel(m_treeModel);
    BurnStructure_tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BurnStructure_tv->setDragEnabled(true);
    BurnStructure_tv->setAcceptDrops(true);
    BurnStructure_tv->setDragDropMode(QAbstractItemView::DragDrop);
    BurnStructure_tv->setDefaultDropAction(Qt::MoveAction);
    BurnStructure_tv->setContextMenuPolicy(Qt::CustomContextMenu);
    BurnStructure_tv->setAccessibleName(QStringLiteral("Baumansicht:"));
    auto *treeLabel = MakeLabel(QStringLiteral("Bau&mansicht:"), BurnStructure_tv, m_treePane, "TreeView_st");
    auto *treeLayout = new QVBoxLayout(m_treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(treeLabel);
    treeLayout->addWidget(BurnStructure_tv);

    // The list label and both list views are siblings, so the label names whichever is shown.
    auto *listPane = new QWidget(m_splitter);
    // The marked-text callback refreshes the status bar first, so it always returns the current
    // text of StatusPanel1.
    const auto markedText = [this] {
        RefreshStatusBar();
        return StatusPanel1->text();
    };
    auto *listView = new platform::TTreeView(listPane);
    listView->SetMarkedText(markedText);
    BurnStructure_lv = listView;
    BurnStructure_lv->setObjectName(QStringLiteral("BurnStructure_lv"));
    BurnStructure_lv->setRootIsDecorated(false);
    BurnStructure_lv->setItemsExpandable(false);
    BurnStructure_lv->setUniformRowHeights(true);
    BurnStructure_lv->setModel(m_listModel);
    BurnStructure_lv->header()->setSectionsMovable(false);
    BurnStructure_lv->header()->setSectionsClickable(true);
    BurnStructure_lv->header()->setStretchLastSection(false);
    SetupListView(BurnStructure_lv);
    auto *iconView = new platform::TListView(listPane);
    iconView->SetMarkedText(markedText);
    BurnStructure_lvIcons = iconView;
    BurnStructure_lvIcons->setObjectName(QStringLiteral("BurnStructure_lvIcons"));
    BurnStructure_lvIcons->setModel(m_listModel);
    // The icon view uses the details view's selection model, so a selection survives switching the
    // view style. This is also why ConnectViews watches only BurnStructure_lv's selection model.
    BurnStructure_lvIcons->setSelectionModel(BurnStructure_lv->selectionModel());
    BurnStructure_lvIcons->setUniformItemSizes(true);
    BurnStructure_lvIcons->setResizeMode(QListView::Adjust);
    SetupListView(BurnStructure_lvIcons);
    // The icon view starts hidden; SetViewStyle decides which of the two list views is shown.
    BurnStructure_lvIcons->hide();
    m_listLabel = MakeLabel(QStringLiteral("&Listenansicht:"), BurnStructure_lv, listPane, "ListView_st");
    auto *listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_listLabel);
    listLayout->addWidget(BurnStructure_lv);
    listLayout->addWidget(BurnStructure_lvIcons);
    // Index 1 is the list pane, so extra width when the frame grows goes to the list, not the
    // tree.
    m_splitter->setStretchFactor(1, 1);

    // Both fields only display values. The size field starts at "700", and ShowCompilationSize
    // fills it later.
    CompilationSize_ed = new QLineEdit(QStringLiteral("700"), this);
    CompilationSize_ed->setObjectName(QStringLiteral("CompilationSize_ed"));
    DiskStatus_ed = new QLineEdit(this);
    DiskStatus_ed->setObjectName(QStringLiteral("DiskStatus_ed"));
    for (QLineEdit *field : {CompilationSize_ed, DiskStatus_ed}) {
        field->setReadOnly(true);
        field->setFrame(false);
    }
    auto *sizeLabel =
        MakeLabel(QStringLiteral("Zusammenstellungs&größe (in MB):"), CompilationSize_ed, this, "CompilationSize_st");
    auto *statusLabel = MakeLabel(QStringLiteral("Disks&tatus:"), DiskStatus_ed, this, "DiskStatus_st");

    ImportFiles_bu = MakeButton(QStringLiteral("Hinzu&fügen"), this, "ImportFiles_bu");
    Back_bu = MakeButton(QStringLiteral("&Zurück"), this, "Back_bu");
    Next_bu = MakeButton(QStringLiteral("&Weiter"), this, "Next_bu");
    Burn_bu = MakeButton(QStringLiteral("&Brennen"), this, "Burn_bu");

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setSizeGripEnabled(false);
    // The status bar never takes focus, so it stays out of keyboard navigation.
    statusBar->setFocusPolicy(Qt::NoFocus);
    StatusPanel1 = new QLabel(statusBar);
    StatusPanel1->setMinimumWidth(200);
    StatusPanel2 = new QLabel(statusBar);
    StatusPanel2->setMinimumWidth(130);
    statusBar->addWidget(StatusPanel1);
    statusBar->addWidget(StatusPanel2);

    auto *layout = new QVBoxLayout(this);
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(addressLabel);
    addressRow->addWidget(BurnStructure_cbex, 1);
    addressRow->addWidget(OpenParentFolder_bu);
    layout->addLayout(addressRow);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(statusBar);
    auto *fieldsRow = new QHBoxLayout;
    fieldsRow->addWidget(sizeLabel);
    fieldsRow->addWidget(CompilationSize_ed);
    fieldsRow->addWidget(statusLabel);
    fieldsRow->addWidget(DiskStatus_ed, 1);
    layout->addLayout(fieldsRow);
    auto *buttonsRow = new QHBoxLayout;
    buttonsRow->addWidget(ImportFiles_bu);
    buttonsRow->addStretch(1);
    buttonsRow->addWidget(Back_bu);
    buttonsRow->addWidget(Next_bu);
    buttonsRow->addWidget(Burn_bu);
    layout->addLayout(buttonsRow);

    // Both list views appear in the tab chain; whichever one is hidden is skipped when focus
    // moves.
    QWidget *order[] = {BurnStructure_cbex,
                        OpenParentFolder_bu,
                        BurnStructure_tv,
                        BurnStructure_lv,
                        BurnStructure_lvIcons,
                        CompilationSize_ed,
                        DiskStatus_ed,
                        ImportFiles_bu,
                        Back_bu,
                        Next_bu,
                        Burn_bu};
    // Each widget is linked to the next one. Stopping at size − 1 keeps the last widget from being
    // paired with a slot past the end.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// Wires signals and event filters to the widgets made by CreateControls, so it must be called
// after CreateControls.
void TBurnStructure_fr::ConnectViews()
{
    connect(BurnStructure_cbex, &QComboBox::activated, this, &TBurnStructure_fr::BurnStructure_cbexActivated);
    BurnStructure_cbex->installEventFilter(this);
    // Key presses reach the editable combo's line edit rather than the combo itself, so both need
    // the filter.
    BurnStructure_cbex->lineEdit()->installEventFilter(this);
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(BurnStructure_lv),
                                    static_cast<QAbstractItemView *>(BurnStructure_lvIcons)}) {
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, &TBurnStructure_fr::BurnStructure_lvDblClick);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &position) { ContextMenuPopup(view, position); });
    }
    connect(BurnStructure_lv->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TBurnStructure_fr::RefreshStatusBar);
    connect(BurnStructure_lv->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { BurnStructure_lvColumnClick(BurnStructure_lv->header()->visualIndex(section)); });
    BurnStructure_tv->installEventFilter(this);
    connect(BurnStructure_tv->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TBurnStructure_fr::BurnStructure_tvChange);
    connect(BurnStructure_tv, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { ContextMenuPopup(BurnStructure_tv, position); });
    // Each drag of the splitter stores the tree pane's width in the current profile, if one
    // exists.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        if (profiles::TProfile *profile = profiles::CurrentProfile())
            profile->BurnStructure_tvWidth = m_splitter->sizes().value(0);
    });
    connect(OpenParentFolder_bu, &QPushButton::clicked, this, &TBurnStructure_fr::OpenParentFolder_buClick);
    connect(ImportFiles_bu, &QPushButton::clicked, this, &TBurnStructure_fr::ImportFiles_buClick);
    connect(Back_bu, &QPushButton::clicked, this, &TBurnStructure_fr::Back_buClick);
    connect(Next_bu, &QPushButton::clicked, this, &TBurnStructure_fr::Next_buClick);
    connect(Burn_bu, &QPushButton::clicked, this, &TBurnStructure_fr::Burn_buClick);
}

// Key presses on the list views, the address box and the tree are routed to the frame's handlers,
// and focus changes drive the tree and address box. Anything not consumed here goes on to
// QWidget::eventFilter.
bool TBurnStructure_fr::eventFilter(QObject *watched, QEvent *event)
{
    const bool isList = watched == BurnStructure_lv || watched == BurnStructure_lvIcons;
    const bool isAddress = watched == BurnStructure_cbex || watched == BurnStructure_cbex->lineEdit();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (isList) {
            // While a caption is edited the editor gets the keys.
            if (IsEditing(static_cast<QWidget *>(watched)))
                return false;
            // BurnStructure_lvKeyDown's return value decides whether the key is consumed.
            return BurnStructure_lvKeyDown(key);
        }
        // While the combo's popup list is open, its keys are left to the popup.
        if (isAddress && !BurnStructure_cbex->view()->isVisible())
            return BurnStructure_cbexKeyDown(key);
        if (watched == BurnStructure_tv && key == Qt::Key_F2 && !IsEditing(BurnStructure_tv)) {
            RenameSelection();
            return true;
        }
        // Enter in the tree is swallowed, so it triggers nothing there.
        if (watched == BurnStructure_tv && (key == Qt::Key_Return || key == Qt::Key_Enter))
            return true;
    } else if (event->type() == QEvent::FocusIn && watched == BurnStructure_tv) {
        BurnStructure_tvEnter();
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (watched == BurnStructure_tv)
            m_treePending = false;
        else if (watched == BurnStructure_cbex && reason != Qt::PopupFocusReason)
            BurnStructure_cbexExit();
    }
    return QWidget::eventFilter(watched, event);
}

void TBurnStructure_fr::keyPressEvent(QKeyEvent *event)
{
    // A frame has no dialog default button; Enter presses the way on (which of the two buttons
    // that is depends on the task, so the shared helper's one fixed button does not fit).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Burn is chosen when it is shown or when Next is disabled. If the chosen button is
        // disabled, Enter goes to the base handler.
        QPushButton *button = Burn_bu->isVisible() || !Next_bu->isEnabled() ? Burn_bu : Next_bu;
        if (button->isEnabled()) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// Style 2 is the details view; styles 0 and 1 both use the icon view.
QAbstractItemView *TBurnStructure_fr::ListView() const
{
    return m_viewStyle == 2 ? static_cast<QAbstractItemView *>(BurnStructure_lv)
                            : static_cast<QAbstractItemView *>(BurnStructure_lvIcons);
}

// Out-of-range styles are clamped, so 5 becomes 2 and −1 becomes 0. The choice is also mirrored in
// the menu checks and stored in the profile.
void TBurnStructure_fr::SetViewStyle(int style)
{
    style = qBound(0, style, 2);
    // Read before switching, so focus can be moved over to whichever view becomes visible.
    const bool hadFocus = ListView()->hasFocus();
    m_viewStyle = style;
    if (style == 0) {
        BurnStructure_lvIcons->setViewMode(QListView::IconMode);
        BurnStructure_lvIcons->setIconSize(QSize(32, 32));
    } else if (style == 1) {
        BurnStructure_lvIcons->setViewMode(QListView::ListMode);
        BurnStructure_lvIcons->setFlow(QListView::TopToBottom);
        BurnStructure_lvIcons->setWrapping(true);
        BurnStructure_lvIcons->setIconSize(QSize(16, 16));
    }
    BurnStructure_lv->setVisible(style == 2);
    BurnStructure_lvIcons->setVisible(style != 2);
    // The list label's mnemonic must target the visible view.
    m_listLabel->setBuddy(ListView());
    // The menu actions are ordered by style number, so the style indexes directly into them.
    QAction *checked[] = {LargeIcons_mi, List_mi, Report_mi};
    checked[style]->setChecked(true);
    if (hadFocus)
        ListView()->setFocus();
    if (profiles::TProfile *profile = profiles::CurrentProfile())
        profile->BurnStructure_tvViewStyle = static_cast<uint16_t>(style);
}

// isHidden reflects the pane's own setting even while the frame itself is not shown, which
// isVisible would not.
bool TBurnStructure_fr::TreeShown() const
{
    return !m_treePane->isHidden();
}

// The menu text offers the opposite of the current state, and the state is stored in the profile.
void TBurnStructure_fr::SetTreeShown(bool shown)
{
    m_treePane->setVisible(shown);
    TreeView_mi->setText(shown ? QStringLiteral("&Baumansicht aus") : QStringLiteral("&Baumansicht ein"));
    if (profiles::TProfile *profile = profiles::CurrentProfile())
        profile->BurnStructure_tvShown = shown;
}

} // namespace quenda::editor
