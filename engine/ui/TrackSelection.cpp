// SPDX-License-Identifier: GPL-2.0-or-later
#include "TrackSelection.h"

#include "DialogButtons.h"
#include "MessageDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quenda::engine {

// Builds an empty list; rows are added afterwards, one per AddRow call.
TTrackSelectionForm::TTrackSelectionForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TrackSelectionForm"));
    setWindowTitle(QStringLiteral("Track für Multisession-Fortsetzung wählen"));
    setMinimumSize(275, 245);
    auto *layout = new QVBoxLayout(this);
    auto *Tracks_st = new QLabel(QStringLiteral("&Tracks:"), this);
    Tracks_lv = new QTreeWidget(this);
    Tracks_lv->setObjectName(QStringLiteral("Tracks_lv"));
    // The three columns match the order of the texts that AddRow gives each item: number, size and
    // type.
    Tracks_lv->setHeaderLabels({QStringLiteral("Nummer"), QStringLiteral("Größe"), QStringLiteral("Typ")});
    Tracks_lv->setColumnWidth(0, 70);
    Tracks_lv->setColumnWidth(1, 80);
    Tracks_lv->setColumnWidth(2, 90);
    // A flat list: no expand decoration, whole rows are selected, and no cell can be edited.
    Tracks_lv->setRootIsDecorated(false);
    Tracks_lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tracks_lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tracks_lv->setAccessibleName(QStringLiteral("Tracks:"));
    Tracks_st->setBuddy(Tracks_lv);
    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("Ok"), QStringLiteral("Ok_bu"), QStringLiteral("Cancel_bu"));
    Ok_bu = closing.ok;
    Cancel_bu = closing.cancel;
    layout->addWidget(Tracks_st);
    layout->addWidget(Tracks_lv);
    layout->addLayout(closing.row);
    connect(Ok_bu, &QPushButton::clicked, this, &TTrackSelectionForm::Ok_buClick);
    connect(Cancel_bu, &QPushButton::clicked, this, &QDialog::reject);
}

void TTrackSelectionForm::AddRow(const TTrackRow &row)
{
    // Creating the item with the tree as parent appends it as a top-level row, so a row's index
    // equals the number of AddRow calls before it, and SelectedRow returns that index. The size is
    // shown as a bare number.
    new QTreeWidgetItem(Tracks_lv, {QString::number(row.Number), QString::number(row.Size), row.Type});
}

int TTrackSelectionForm::SelectedRow() const
{
    const QList<QTreeWidgetItem *> selected = Tracks_lv->selectedItems();
    // The top-level index of the first selected item, or -1 when nothing is selected.
    return selected.isEmpty() ? -1 : Tracks_lv->indexOfTopLevelItem(selected.first());
}

void TTrackSelectionForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Tracks_lv->setFocus();
}

void TTrackSelectionForm::Ok_buClick()
{
    // OK without a selection shows an error and keeps the dialog open; only with a row chosen does
    // it accept.
    if (SelectedRow() < 0) {
        platform::MessageDlg(QStringLiteral("Sie müssen einen Track für die MultiSession-Fortsetzung auswählen!"),
                             platform::TMsgDlgType::mtError, platform::mbOK, this);
        return;
    }
    accept();
}

} // namespace quenda::engine
