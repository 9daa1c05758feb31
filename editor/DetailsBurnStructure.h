// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace quenda::editor {

class TBurnStructure_fr;

// "Details anzeigen": which optional columns the editor's report shows.
class TDetailsBurnStructure_fo : public QDialog
{
    Q_OBJECT
public:
    explicit TDetailsBurnStructure_fo(TBurnStructure_fr &editor, QWidget *parent = nullptr);

    void accept() override;
    void reject() override;

    QGroupBox *Columns_gb;
    QCheckBox *Name_ckb;
    // Herkunft, Größe, Typ, Geändert: logical columns 1 to 4.
    std::array<QCheckBox *, 4> Column_ckb;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadFlags();

    TBurnStructure_fr &m_editor;
};

} // namespace quenda::editor
