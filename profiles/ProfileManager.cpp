// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProfileManager.h"

#include "CreateProfile.h"
#include "MessageDialog.h"
#include "ProfileSettings.h"
#include "XmlDocument.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quenda::profiles {

using namespace quenda::platform;

namespace {

// The default column shows these two texts, and SetProfileAsDefault_buClick and
// DeleteProfile_buClick compare a row's column 1 with kYes to learn whether it is the default, so
// the shown text is also the row's state.
const QString kYes = QStringLiteral("Ja");
const QString kNo = QStringLiteral("Nein");
// These must match the attribute names used in ProfileSettings.cpp (kDefault on the root, kName on
// each Profile element), because both files read and write the same document.
const QString kDefaultAttribute = QStringLiteral("default");
const QString kNameAttribute = QStringLiteral("name");
// kDuplicateName is used by rename, by the create form's name check and by CreateProfile_buClick;
// kEmptyName is used only by rename.
const QString kDuplicateName = QStringLiteral("Es existiert bereits ein Profil mit diesem Namen.");
const QString kEmptyName = QStringLiteral("Bitte geben Sie einen Namen für das Profil ein.");

// The rename editor is a bare line edit inside the list: without a name the screen reader
// announces nothing when it gets the focus.
class TProfileNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only the accessible name is added to the base editor; a null editor from the base is passed
    // on unchanged.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor)
            editor->setAccessibleName(QStringLiteral("Profilname"));
        return editor;
    }
};

QPushButton *MakeButton(const QString &caption, const QString &name, QWidget *parent)
{
    // The button is given the dialog as its parent, so the dialog deletes it.
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // No button becomes the dialog's default, so pressing Enter, for example to finish a rename in
    // the list, does not also press a button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Only the widgets and connections are built here; the list stays empty until FormShow fills it
// from the file.
TProfileManagerForm::TProfileManagerForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProfileManagerForm"));
    setWindowTitle(QStringLiteral("Profilmanager"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(270, 235);

    Profile_st = new QLabel(QStringLiteral("&Profile:"), this);
    Profile_st->setObjectName(QStringLiteral("Profile_st"));
    Profile_lv = new QTreeWidget(this);
    Profile_lv->setObjectName(QStringLiteral("Profile_lv"));
    Profile_lv->setAccessibleName(QStringLiteral("Profile"));
    Profile_lv->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Default")});
    Profile_lv->setRootIsDecorated(false);
    Profile_lv->setSelectionMode(QAbstractItemView::SingleSelection);
    Profile_lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    Profile_lv->setAllColumnsShowFocus(true);
    // Renaming starts only through RenameProfile_buClick, which checks the selection first.
    Profile_lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Profile_lv->header()->setStretchLastSection(false);
    Profile_lv->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The delegate's parent is the list, so the list deletes it; it serves only the name column.
    Profile_lv->setItemDelegateForColumn(0, new TProfileNameDelegate(Profile_lv));
    // Through eventFilter, F2 on the list goes to RenameProfile_buClick instead of starting an
    // edit directly.
    Profile_lv->installEventFilter(this);
    Profile_st->setBuddy(Profile_lv);

    SetProfileAsDefault_bu =
        MakeButton(QStringLiteral("Profil per &Default verwenden"), QStringLiteral("SetProfileAsDefault_bu"), this);
    RenameProfile_bu = MakeButton(QStringLiteral("Profil &umbenennen"), QStringLiteral("RenameProfile_bu"), this);
    CreateProfile_bu = MakeButton(QStringLiteral("Profil &erstellen"), QStringLiteral("CreateProfile_bu"), this);
    DeleteProfile_bu = MakeButton(QStringLiteral("Profil &löschen"), QStringLiteral("DeleteProfile_bu"), this);
    UseProfile_bu = MakeButton(QStringLiteral("Profil &verwenden"), QStringLiteral("UseProfile_bu"), this);
    Close_bu = MakeButton(QStringLiteral("&Schliessen"), QStringLiteral("Close_bu"), this);

    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(Profile_st);
    listColumn->addWidget(Profile_lv);
    auto *buttonColumn = new QVBoxLayout;
    for (QPushButton *button :
         {SetProfileAsDefault_bu, RenameProfile_bu, CreateProfile_bu, DeleteProfile_bu, UseProfile_bu})
        buttonColumn->addWidget(button);
    buttonColumn->addStretch();
    buttonColumn->addWidget(Close_bu);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(listColumn, 1);
    layout->addLayout(buttonColumn);

    connect(SetProfileAsDefault_bu, &QPushButton::clicked, this, &TProfileManagerForm::SetProfileAsDefault_buClick);
    connect(RenameProfile_bu, &QPushButton::clicked, this, &TProfileManagerForm::RenameProfile_buClick);
    connect(CreateProfile_bu, &QPushButton::clicked, this, &TProfileManagerForm::CreateProfile_buClick);
    connect(DeleteProfile_bu, &QPushButton::clicked, this, &TProfileManagerForm::DeleteProfile_buClick);
    connect(UseProfile_bu, &QPushButton::clicked, this, &TProfileManagerForm::UseProfile_buClick);
    connect(Close_bu, &QPushButton::clicked, this, &TProfileManagerForm::Close_buClick);
    // itemChanged is emitted for every text change on a row, including SetProfileAsDefault_buClick
    // writing column 1 and the restore in Profile_lvEdited, so the handler filters those out
    // itself.
    connect(Profile_lv, &QTreeWidget::itemChanged, this, &TProfileManagerForm::Profile_lvEdited);
}

void TProfileManagerForm::Execute()
{
    // When FormShow fails, the user has already been told and the dialog is not shown.
    if (FormShow())
        exec();
}

bool TProfileManagerForm::FormShow()
{
    // This is cleared first so that closing without Use never loads a profile.
    m_closedByUse = false;
    // The profile in use is written to the file first, so the document loaded next holds its
    // latest settings and an element under its name; with a null window, no window geometry is
    // written.
    SaveCurrentProfile(nullptr);
    // Rows from an earlier showing are dropped, and the list is rebuilt from the file each time.
    Profile_lv->clear();
    try {
        // The whole file is held in m_document until FormClose, and every button changes only this
        // in-memory copy.
        m_document = LoadXmlFile(UserSettingsFile());
    } catch (const XmlError &error) {
        m_document.clear();
        MessageDlg(QStringLiteral("Die Profile konnten nicht gelesen werden.\n%1").arg(error.message()),
                   TMsgDlgType::mtError, mbOK, parentWidget());
        // m_documentOpen stays false, so the create and rename handlers do nothing and FormClose
        // saves nothing.
        return false;
    }
    m_documentOpen = true;

    const QDomElement root = m_document.documentElement();
    const QString defaultName = root.attribute(kDefaultAttribute);
    // The profile in use gets the initial selection; the string is empty when no profile is
    // loaded.
    const QString inUse = CurrentProfile() ? CurrentProfile()->ProfileName : QString();
    for (QDomElement element = root.firstChildElement(QStringLiteral("Profile")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("Profile"))) {
        const QString name = element.attribute(kNameAttribute);
        QTreeWidgetItem *row = AddRow(name, name == defaultName);
        // The !SelectedRow() test means only the first row with that name is selected, even if
        // several profiles in the file share it.
        if (name == inUse && !SelectedRow())
            Profile_lv->setCurrentItem(row);
    }
    Profile_lv->setFocus();
    return true;
}

QTreeWidgetItem *TProfileManagerForm::AddRow(const QString &name, bool isDefault)
{
    auto *row = new QTreeWidgetItem(QStringList{name, isDefault ? kYes : kNo});
    // The name as stored in the file is kept in UserRole because the editor changes column 0
    // before Profile_lvEdited runs; RowName reads it back to find the row's element.
    row->setData(0, Qt::UserRole, name);
    // The editable flag is what lets editItem open an editor, while the disabled edit triggers
    // keep clicks and keys from doing so.
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    Profile_lv->addTopLevelItem(row);
    return row;
}

QString TProfileManagerForm::RowName(const QTreeWidgetItem *item)
{
    return item->data(0, Qt::UserRole).toString();
}

QTreeWidgetItem *TProfileManagerForm::SelectedRow() const
{
    const QList<QTreeWidgetItem *> selected = Profile_lv->selectedItems();
    // With single selection, at most one row can be selected.
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

bool TProfileManagerForm::RequireSelection() const
{
    // Returns false only after showing the error, so callers just return.
    if (SelectedRow())
        return true;
    MessageDlg(QStringLiteral("Es ist kein Profil selektiert. Bitte wählen Sie ein Profil aus der Liste."),
               TMsgDlgType::mtError, mbOK, const_cast<TProfileManagerForm *>(this));
    return false;
}

void TProfileManagerForm::SetProfileAsDefault_buClick()
{
    if (!RequireSelection())
        return;
    QTreeWidgetItem *selected = SelectedRow();
    // A row that is already the default needs nothing, and no question is asked.
    if (selected->text(1) == kYes)
        return;
    if (MessageDlg(QStringLiteral("Möchten Sie wirklich, dass das selektierte Profil immer automatisch beim "
                                  "Programmstart geöffnet wird?"),
                   TMsgDlgType::mtConfirmation, mbYes | mbNo, this) != mrYes)
        return;
    // Afterwards exactly one row shows kYes, the selected one.
    for (int i = 0; i < Profile_lv->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = Profile_lv->topLevelItem(i);
        row->setText(1, row == selected ? kYes : kNo);
    }
    QDomElement root = m_document.documentElement();
    // Only the document changes here; the file is written in FormClose.
    WriteTextAttribute(root, kDefaultAttribute, RowName(selected));
}

void TProfileManagerForm::RenameProfile_buClick()
{
    if (!RequireSelection())
        return;
    QTreeWidgetItem *selected = SelectedRow();
    Profile_lv->setCurrentItem(selected);
    // This opens the delegate's editor on column 0; the new text arrives later through itemChanged
    // in Profile_lvEdited.
    Profile_lv->editItem(selected, 0);
}

void TProfileManagerForm::Profile_lvEdited(QTreeWidgetItem *item, int column)
{
    // This skips the restore below, changes to column 1, and edits made while no document is
    // loaded.
    if (m_restoringCaption || column != 0 || !m_documentOpen)
        return;
    const QString oldName = RowName(item);
    const QString newName = item->text(0);
    // Closing the editor without a change still emits itemChanged with the same text, so that case
    // ends here.
    if (newName == oldName)
        return;

    QDomElement root = m_document.documentElement();
    // A name of only spaces counts as empty, but a name with outer spaces is stored as typed: "  "
    // is rejected, while " A" is kept as " A".
    const bool empty = newName.trimmed().isEmpty();
    // FindProfileElement compares exactly, so "home" and "Home" count as different names.
    if (empty || !FindProfileElement(root, newName).isNull()) {
        MessageDlg(empty ? kEmptyName : kDuplicateName, TMsgDlgType::mtError, mbOK, this);
        // The flag makes the itemChanged emitted by the setText below return at once.
        m_restoringCaption = true;
        item->setText(0, oldName);
        m_restoringCaption = false;
        // Editing starts again, so the user can correct the name at once.
        QCoreApplication::postEvent(Profile_lv, new QKeyEvent(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier));
        return;
    }

    // The element is found by the old name, which every row carries from the file or from
    // CreateProfile_buClick.
    QDomElement element = FindProfileElement(root, oldName);
    WriteTextAttribute(element, kNameAttribute, newName);
    // The row's key follows the new name, so later renames and deletes find the element.
    item->setData(0, Qt::UserRole, newName);
    // "default" and the profile in use follow the new name, so both still name an existing profile.
    if (root.attribute(kDefaultAttribute) == oldName)
        WriteTextAttribute(root, kDefaultAttribute, newName);
    // The profile in use is renamed in memory too, so SaveCurrentProfile later replaces the
    // renamed element instead of adding a second one under the old name.
    if (TProfile *profile = CurrentProfile(); profile && profile->ProfileName == oldName)
        profile->ProfileName = newName;
}

// The form is made once as a child of this dialog and kept for later creates.
TCreateProfileForm *TProfileManagerForm::CreateProfileForm()
{
    if (!m_createProfileForm) {
        m_createProfileForm = new TCreateProfileForm(this);
        m_createProfileForm->SetNameCheck([this](const QString &name) {
            // The check runs against the document as it is now edited; it gives an empty string
            // for a free name and the duplicate message otherwise.
            return FindProfileElement(m_document.documentElement(), name).isNull() ? QString() : kDuplicateName;
        });
    }
    return m_createProfileForm;
}

void TProfileManagerForm::CreateProfile_buClick()
{
    // After a failed read there is no document to add to.
    if (!m_documentOpen)
        return;
    if (CreateProfileForm()->exec() != QDialog::Accepted)
        return;
    const QString name = CreateProfileForm()->ProfileName();
    QDomElement root = m_document.documentElement();
    // The name is checked again against the document before anything is added.
    if (!FindProfileElement(root, name).isNull()) {
        MessageDlg(kDuplicateName, TMsgDlgType::mtError, mbOK, this);
        return;
    }
    // Apart from its name, the new profile keeps TProfile's default values.
    TProfile profile;
    profile.ProfileName = name;
    // The element goes last under the root, just as its row goes last in the list.
    root.appendChild(CreateProfileElement(m_document, profile));
    QTreeWidgetItem *row = AddRow(name, false);
    Profile_lv->setCurrentItem(row);
    Profile_lv->setFocus();
}

void TProfileManagerForm::DeleteProfile_buClick()
{
    if (!RequireSelection())
        return;
    QTreeWidgetItem *selected = SelectedRow();
    const QString name = RowName(selected);
    // Because the default cannot be deleted, the root's default attribute keeps naming an existing
    // profile.
    if (selected->text(1) == kYes) {
        MessageDlg(QStringLiteral("Das ausgewählte Profil ist das Default-Profil. Das Default-Profil kann nicht "
                                  "gelöscht werden. Um dieses Profil löschen zu können, müssen Sie zuerst ein "
                                  "anderes Profil als Default-Profil festlegen."),
                   TMsgDlgType::mtError, mbOK, this);
        return;
    }
    // The profile in use is written back when Quenda closes, so deleting it would not last.
    if (CurrentProfile() && CurrentProfile()->ProfileName == name) {
        MessageDlg(QStringLiteral("Das ausgewählte Profil wird gerade verwendet und kann daher nicht gelöscht "
                                  "werden. Um dieses Profil löschen zu können, müssen Sie zuerst ein anderes Profil "
                                  "verwenden."),
                   TMsgDlgType::mtError, mbOK, this);
        return;
    }
    if (MessageDlg(QStringLiteral("Möchten Sie das Profil wirklich entgültig löschen?"), TMsgDlgType::mtConfirmation,
                   mbYes | mbNo, this) != mrYes)
        return;
    QDomElement root = m_document.documentElement();
    root.removeChild(FindProfileElement(root, name));
    // Deleting the item also removes it from the tree.
    delete selected;
}

void TProfileManagerForm::UseProfile_buClick()
{
    if (!RequireSelection())
        return;
    // The flag tells FormClose to load the selected profile; accept ends in done.
    m_closedByUse = true;
    accept();
}

void TProfileManagerForm::Close_buClick()
{
    reject();
}

// done is the one exit for Use, Close, Escape and the window's close button, so FormClose runs on
// each of them.
void TProfileManagerForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TProfileManagerForm::FormClose()
{
    if (!m_documentOpen)
        return;
    const QTreeWidgetItem *selected = SelectedRow();
    // The chosen name is taken before the document and the flag are cleared; it stays empty unless
    // Use closed the dialog with a row selected.
    const QString chosen = m_closedByUse && selected ? RowName(selected) : QString();
    m_closedByUse = false;
    try {
        // All edits reach the file here at once; if saving fails, the user is told and closing
        // goes on, so those edits are lost.
        SaveXmlFile(m_document, UserSettingsFile());
    } catch (const XmlError &error) {
        MessageDlg(QStringLiteral("Die Profile konnten nicht gespeichert werden.\n%1").arg(error.message()),
                   TMsgDlgType::mtError, mbOK, this);
    }
    m_document.clear();
    m_documentOpen = false;

    const TProfile *profile = CurrentProfile();
    // Nothing is loaded when the chosen profile is already in use, for example Use on the row
    // FormShow selected.
    if (!chosen.isEmpty() && (!profile || profile->ProfileName != chosen)) {
        // LoadProfile reads the file just saved; only a successful load notifies, and otherwise
        // the earlier profile stays in use.
        if (LoadProfile(chosen))
            NotifyProfileChanged();
    }
}

bool TProfileManagerForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only a plain F2 is taken; F2 with a modifier passes on to the list.
    if (watched == Profile_lv && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2 &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        RenameProfile_buClick();
        // Returning true keeps the list from handling the key itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace quenda::profiles
