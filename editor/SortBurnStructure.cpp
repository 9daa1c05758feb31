// SPDX-License-Identifier: GPL-2.0-or-later
#include "SortBurnStructure.h"

#include "BurnStructure.h"
#include "DialogButtons.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quenda::editor {

namespace {

QGroupBox *MakeGroup(QWidget *parent, const QString &title, const char *name, const QStringList &items,
                     QButtonGroup **group)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(box);
    *group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items.at(i), box);
        (*group)->addButton(radio, i);
        layout->addWidget(radio);
    }
    return box;
}

} // namespace

TSortBurnStructure_fo::TSortBurnStructure_fo(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SortBurnStructure_fo"));
    setWindowTitle(QStringLiteral("Sortieren"));
    // The ids 0 to 4 follow this list's order. Execute passes them to and from the editor
    // unchanged, so reordering the items changes which editor column each id stands for.
    SortAttribute_rg = MakeGroup(this, QStringLiteral("Sortieren nach S&palte"), "SortAttribute_rg",
                                 {QStringLiteral("&Name"), QStringLiteral("&Herkunft"), QStringLiteral("&Größe"),
                                  QStringLiteral("&Typ"), QStringLiteral("Geän&dert")},
                                 &SortAttribute);
    SortDirection_rg = MakeGroup(this, QStringLiteral("Sortier&richtung"), "SortDirection_rg",
                                 {QStringLiteral("A&ufsteigend"), QStringLiteral("A&bsteigend")}, &SortDirection);
    // CreateDialogButtons returns the two buttons together with their row layout. That row is
    // added last, below the two groups.
    const platform::DialogButtons closing = platform::CreateDialogButtons(
        this, QStringLiteral("&Sortieren"), QStringLiteral("OKBtn"), QStringLiteral("CancelBtn"));
    OKBtn = closing.ok;
    CancelBtn = closing.cancel;
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    auto *groups = new QHBoxLayout;
    groups->addWidget(SortAttribute_rg);
    groups->addWidget(SortDirection_rg);
    layout->addLayout(groups);
    layout->addLayout(closing.row);
}

bool TSortBurnStructure_fo::Execute(TBurnStructure_fr &editor)
{
    // The editor's values must lie in 0..4 and 0..1, because button() finds a button only for
    // those ids.
    SortAttribute->button(editor.SortColumn())->setChecked(true);
    SortDirection->button(editor.SortDirection())->setChecked(true);
    // Focus starts on the current column, so the arrow keys move from the editor's present choice.
    SortAttribute->checkedButton()->setFocus();
    // On cancel or close the editor is left exactly as it was.
    if (exec() != QDialog::Accepted)
        return false;
    // checkedId returns the position id MakeGroup gave the button. For example, "Geän&dert" is
    // written back as column 4.
    editor.SetSortColumn(SortAttribute->checkedId());
    editor.SetSortDirection(SortDirection->checkedId());
    return true;
}

} // namespace quenda::editor
