// SPDX-License-Identifier: GPL-2.0-or-later
#include "TrackSelection.h"

#include "MessageDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quenda::engine {

TTrackSelectionForm::TTrackSelectionForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TrackSelectionForm"));
    setWindowTitle(QStringLiteral("Track für Multisession-Fortsetzung wählen"));
    setMinimumSize(275, 245);
    auto *layout = new QVBoxLayout(this);
    auto *Tracks_st = new QLabel(QStringLiteral("&Tracks:"), this);
    Tracks_lv = new QTreeWidget(this);
    Tracks_lv->setObjectName(QStringLiteral("Tracks_lv"));
    Tracks_lv->setHeaderLabels({QStringLiteral("Nummer"), QStringLiteral("Größe"), QStringLiteral("Typ")});
    Tracks_lv->setColumnWidth(0, 70);
    Tracks_lv->setColumnWidth(1, 80);
    Tracks_lv->setColumnWidth(2, 90);
    Tracks_lv->setRootIsDecorated(false);
    Tracks_lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tracks_lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tracks_lv->setAccessibleName(QStringLiteral("Tracks:"));
    Tracks_st->setBuddy(Tracks_lv);
    Ok_bu = new QPushButton(QStringLiteral("Ok"), this);
    Ok_bu->setObjectName(QStringLiteral("Ok_bu"));
    Ok_bu->setDefault(true);
    Cancel_bu = new QPushButton(QStringLiteral("Abbrechen"), this);
    Cancel_bu->setObjectName(QStringLiteral("Cancel_bu"));
    layout->addWidget(Tracks_st);
    layout->addWidget(Tracks_lv);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Ok_bu);
    buttons->addWidget(Cancel_bu);
    layout->addLayout(buttons);
    connect(Ok_bu, &QPushButton::clicked, this, &TTrackSelectionForm::Ok_buClick);
    connect(Cancel_bu, &QPushButton::clicked, this, &QDialog::reject);
}

void TTrackSelectionForm::AddRow(const TTrackRow &row)
{
    new QTreeWidgetItem(Tracks_lv, {QString::number(row.Number), QString::number(row.Size), row.Type});
}

int TTrackSelectionForm::SelectedRow() const
{
    const QList<QTreeWidgetItem *> selected = Tracks_lv->selectedItems();
    return selected.isEmpty() ? -1 : Tracks_lv->indexOfTopLevelItem(selected.first());
}

void TTrackSelectionForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Tracks_lv->setFocus();
}

void TTrackSelectionForm::Ok_buClick()
{
    if (SelectedRow() < 0) {
        platform::MessageDlg(QStringLiteral("Sie müssen einen Track für die MultiSession-Fortsetzung auswählen!"),
                             platform::TMsgDlgType::mtError, platform::mbOK, this);
        return;
    }
    accept();
}

} // namespace quenda::engine
