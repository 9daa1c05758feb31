// SPDX-License-Identifier: GPL-2.0-or-later
#include "DetailsBurnStructure.h"

#include "BurnStructure.h"
#include "DialogButtons.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenda::editor {

// Builds the column dialog: a disabled Name box followed by one box for each of logical columns 1
// to 4, with OK bound to accept and Cancel to reject.
TDetailsBurnStructure_fo::TDetailsBurnStructure_fo(TBurnStructure_fr &editor, QWidget *parent)
    : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("DetailsBurnStructure_fo"));
    setWindowTitle(QStringLiteral("Details anzeigen"));
    Columns_gb = new QGroupBox(QStringLiteral("&Spalten anzeigen"), this);
    Columns_gb->setObjectName(QStringLiteral("Columns_gb"));
    auto *group = new QVBoxLayout(Columns_gb);
    Name_ckb = new QCheckBox(QStringLiteral("&Name"), Columns_gb);
    Name_ckb->setObjectName(QStringLiteral("Name_ckb"));
    // The Name box stays ticked and disabled because the name column cannot be hidden; accept
    // never reads it back and writes only the four boxes of Column_ckb.
    Name_ckb->setChecked(true);
    Name_ckb->setEnabled(false);
    group->addWidget(Name_ckb);
    // texts and names are read with the same index as Column_ckb, so each must keep four entries
    // in the order of logical columns 1 to 4.
    const char *texts[] = {"&Herkunft", "&Größe", "&Typ", "Geän&dert"};
    const char *names[] = {"Origin_ckb", "Size_ckb", "Type_ckb", "Modified_ckb"};
    for (size_t i = 0; i < Column_ckb.size(); ++i) {
        // The captions hold umlauts and are decoded as UTF-8; the object names are plain ASCII and
        // go through QLatin1String.
        Column_ckb[i] = new QCheckBox(QString::fromUtf8(texts[i]), Columns_gb);
        Column_ckb[i]->setObjectName(QLatin1String(names[i]));
        group->addWidget(Column_ckb[i]);
    }
    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("OK"), QStringLiteral("OKBtn"), QStringLiteral("CancelBtn"));
    OKBtn = closing.ok;
    CancelBtn = closing.cancel;
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Columns_gb);
    layout->addLayout(closing.row);
}

void TDetailsBurnStructure_fo::LoadFlags()
{
    // Box i stands for logical column i + 1, since column 0 (Name) has no box; for example
    // Column_ckb[2], "Typ", reads ColumnVisible(3).
    for (size_t i = 0; i < Column_ckb.size(); ++i)
        Column_ckb[i]->setChecked(m_editor.ColumnVisible(static_cast<int>(i) + 1));
}

void TDetailsBurnStructure_fo::showEvent(QShowEvent *event)
{
    // The boxes are reloaded on every show, so they always start from the editor's current columns
    // and not from earlier unconfirmed ticks.
    LoadFlags();
    QDialog::showEvent(event);
    // Focus goes to the first optional box, because the disabled Name box cannot take it.
    Column_ckb[0]->setFocus();
}

void TDetailsBurnStructure_fo::accept()
{
    for (size_t i = 0; i < Column_ckb.size(); ++i)
        m_editor.SetColumnVisible(static_cast<int>(i) + 1, Column_ckb[i]->isChecked());
    QDialog::accept();
}

void TDetailsBurnStructure_fo::reject()
{
    // Cancel puts the boxes back to the editor's state at once, so the unconfirmed ticks are
    // dropped.
    LoadFlags();
    QDialog::reject();
}

} // namespace quenda::editor
