// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>
#include <QDomDocument>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quenda::profiles {

class TCreateProfileForm;

// Lists the profiles of the settings file and lets the user create, rename, delete, make
// default and use them. The file is held as a document from showing to closing.
class TProfileManagerForm : public QDialog
{
    Q_OBJECT
public:
    explicit TProfileManagerForm(QWidget *parent = nullptr);

    // Prepares the dialog and shows it modally.
    void Execute();
    // Saves the profile in use, opens the settings file and fills the list. False (after
    // telling the user) when the file cannot be read.
    bool FormShow();

    void SetProfileAsDefault_buClick();
    void RenameProfile_buClick();
    void CreateProfile_buClick();
    void DeleteProfile_buClick();
    void UseProfile_buClick();
    void Close_buClick();
    void Profile_lvEdited(QTreeWidgetItem *item, int column);

    TCreateProfileForm *CreateProfileForm();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *SelectedRow() const;
    bool RequireSelection() const;
    QTreeWidgetItem *AddRow(const QString &name, bool isDefault);
    void FormClose();
    static QString RowName(const QTreeWidgetItem *item);

    QLabel *Profile_st = nullptr;
    QTreeWidget *Profile_lv = nullptr;
    QPushButton *SetProfileAsDefault_bu = nullptr;
    QPushButton *RenameProfile_bu = nullptr;
    QPushButton *CreateProfile_bu = nullptr;
    QPushButton *DeleteProfile_bu = nullptr;
    QPushButton *UseProfile_bu = nullptr;
    QPushButton *Close_bu = nullptr;
    TCreateProfileForm *m_createProfileForm = nullptr;

    QDomDocument m_document;
    bool m_documentOpen = false;
    bool m_closedByUse = false;
    bool m_restoringCaption = false;
};

} // namespace quenda::profiles
