// SPDX-License-Identifier: GPL-2.0-or-later
#include "TitleCounterSettings.h"

#include "DialogButtons.h"
#include "DiskTitle.h"
#include "NumericFields.h"
#include "ProjectClasses.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenda::settings {

namespace {

// Builds one labelled spin field in the group and hands the label back through label, so the
// caller can keep both as members. The object names are the base name plus "_se" and "_st", and
// every counter field gets the lower bound 1.
TSpinEdit *AddCounterField(QGroupBox *group, QFormLayout *layout, const QString &name, const QString &caption,
                           int maximum, QLabel **label)
{
    auto *field = new TSpinEdit(group);
    field->setObjectName(name + QStringLiteral("_se"));
    // Zero lies below this range, so a start, step or digit count of zero cannot come out of the
    // field's value.
    field->setRange(1, maximum);
    *label = new QLabel(caption, group);
    (*label)->setObjectName(name + QStringLiteral("_st"));
    (*label)->setBuddy(field);
    // The buddy set just above makes the &-key in the caption move the focus to the field. The
    // form row then places the label beside it.
    layout->addRow(*label, field);
    return field;
}

} // namespace

TTitleCounterSettingsForm::TTitleCounterSettingsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TitleCounterSettingsForm"));
    setWindowTitle(QStringLiteral("Titel - Projektzähler"));

    ProjectCounter_gb = new QGroupBox(QStringLiteral("&Projektzähler"), this);
    ProjectCounter_gb->setObjectName(QStringLiteral("ProjectCounter_gb"));
    auto *form = new QFormLayout(ProjectCounter_gb);
    TitleCounterStart_se = AddCounterField(ProjectCounter_gb, form, QStringLiteral("TitleCounterStart"),
                                           QStringLiteral("Zähler &starten mit:"), 9999, &TitleCounterStart_st);
    TitleCounterIncrement_se = AddCounterField(ProjectCounter_gb, form, QStringLiteral("TitleCounterIncrement"),
                                               QStringLiteral("Zähler &erhöhen um:"), 9999, &TitleCounterIncrement_st);
    TitleCounterMinLength_se =
        AddCounterField(ProjectCounter_gb, form, QStringLiteral("TitleCounterMinLength"),
                        QStringLiteral("&Min. Anzahl von Ziffern:"), 9, &TitleCounterMinLength_st);
    // The digit count runs from 1 to 9, and its maximum of 9 has a single digit, so the field is
    // given a maximum length of 1.
    TitleCounterMinLength_se->SetMaxLength(1);

    PreviewTitleCounter_st = new QLabel(QStringLiteral("&Vorschau:"), this);
    PreviewTitleCounter_st->setObjectName(QStringLiteral("PreviewTitleCounter_st"));
    PreviewTitleCounter_ed = new QLineEdit(this);
    PreviewTitleCounter_ed->setObjectName(QStringLiteral("PreviewTitleCounter_ed"));
    // The preview only shows results. Its label's buddy still lets the &V key reach it, so the
    // text can be read there.
    PreviewTitleCounter_ed->setReadOnly(true);
    PreviewTitleCounter_ed->setFrame(false);
    PreviewTitleCounter_st->setBuddy(PreviewTitleCounter_ed);

    // The helper returns the OK and Cancel buttons together with the row that holds them. That row
    // is added as the last part of the dialog's layout.
    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("OK"), QStringLiteral("OKBtn"), QStringLiteral("CancelBtn"));
    OKBtn = closing.ok;
    CancelBtn = closing.cancel;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProjectCounter_gb);
    layout->addWidget(PreviewTitleCounter_st);
    layout->addWidget(PreviewTitleCounter_ed);
    layout->addLayout(closing.row);

    // The preview is rebuilt only when a field's editing finishes, not on each keystroke.
    for (TSpinEdit *field : {TitleCounterStart_se, TitleCounterIncrement_se, TitleCounterMinLength_se})
        connect(field, &QAbstractSpinBox::editingFinished, this, &TTitleCounterSettingsForm::RefreshPreview);
    connect(OKBtn, &QPushButton::clicked, this, &TTitleCounterSettingsForm::OKBtnClick);
    // Cancel goes through reject, which reaches done with a result other than Accepted, so the
    // fields are reloaded there.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Loading comes last because it needs the three fields and the preview edit to exist already.
    LoadFromProject();
}

void TTitleCounterSettingsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each showing starts with the focus on the start field.
    TitleCounterStart_se->setFocus();
}

void TTitleCounterSettingsForm::LoadFromProject()
{
    const model::TProject *project = model::CurrentProject();
    // With no current project the fields keep what they showed before.
    if (!project)
        return;
    TitleCounterStart_se->ShowValue(project->TitleCounterStart());
    TitleCounterIncrement_se->ShowValue(project->TitleCounterIncrement());
    TitleCounterMinLength_se->ShowValue(project->TitleCounterMinLength());
    RefreshPreview();
}

// Reads the raw texts instead of value(), so text typed but not yet taken by a spin box still
// counts. If any of the three texts is not a whole number, the preview keeps its old text.
// Otherwise it shows the counter for n = 0, 1 and 2, joined by "; ".
void TTitleCounterSettingsForm::RefreshPreview()
{
    int start = 0;
    int increment = 0;
    int minLength = 0;
    if (!IsWholeNumber(TitleCounterMinLength_se->RawText(), &minLength) ||
        !IsWholeNumber(TitleCounterStart_se->RawText(), &start) ||
        !IsWholeNumber(TitleCounterIncrement_se->RawText(), &increment))
        return;
    QStringList samples;
    for (int n = 0; n < 3; ++n)
        samples << model::FormatTitleCounter(start, increment, n, minLength);
    PreviewTitleCounter_ed->setText(samples.join(QStringLiteral("; ")));
}

void TTitleCounterSettingsForm::OKBtnClick()
{
    // If the numeric check fails, the dialog stays open and the project is left as it was.
    if (!CheckNumericFields(this))
        return;
    // The ranges 1..9999 and 1..9 fit into uint16_t. Without a current project, OK still closes
    // the dialog.
    if (model::TProject *project = model::CurrentProject()) {
        project->SetTitleCounterStart(static_cast<uint16_t>(TitleCounterStart_se->value()));
        project->SetTitleCounterIncrement(static_cast<uint16_t>(TitleCounterIncrement_se->value()));
        project->SetTitleCounterMinLength(static_cast<uint16_t>(TitleCounterMinLength_se->value()));
    }
    accept();
}

// Only a closing other than Accepted reloads the fields, before the base class closes the dialog.
// After OK, the project already holds what the fields show.
void TTitleCounterSettingsForm::done(int result)
{
    // Cancel, Escape and the close box discard the edits.
    if (result != QDialog::Accepted)
        LoadFromProject();
    QDialog::done(result);
}

} // namespace quenda::settings
