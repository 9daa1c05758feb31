// SPDX-License-Identifier: GPL-2.0-or-later
#include "TitleDateSettings.h"

#include "DialogButtons.h"
#include "DiskTitle.h"
#include "NumericFields.h"
#include "ProjectClasses.h"
#include "Today.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quenda::settings {

// Uses the Gregorian leap rule: a year divisible by 4 but not by 100, or divisible by 400. So
// February has 28 days in year 100 and 29 days in years 4 and 400. Year 0, the lowest value of the
// year field, counts as a leap year.
int DaysInMonth(int month, int year)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 gives 31, the loosest bound. For example, a month text of "13" that
    // passes the whole-number test lets the day field go up to 31.
    if (month < 1 || month > 12)
        return 31;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

namespace {

// Works like the counter helper, but each date field gets its own lower bound and its own maximum
// text length.
TSpinEdit *AddDateField(QGroupBox *group, QFormLayout *layout, const QString &name, const QString &caption, int minimum,
                        int maximum, int maxLength, QLabel **label)
{
    auto *field = new TSpinEdit(group);
    field->setObjectName(name + QStringLiteral("_se"));
    field->setRange(minimum, maximum);
    field->SetMaxLength(maxLength);
    *label = new QLabel(caption, group);
    (*label)->setObjectName(name + QStringLiteral("_st"));
    (*label)->setBuddy(field);
    layout->addRow(*label, field);
    return field;
}

} // namespace

// The date is taken from Today() once, when the form is built. It stays fixed for the dialog's
// lifetime, so a ScopedToday must already be alive when a test builds the form.
TTitleDateSettingsForm::TTitleDateSettingsForm(QWidget *parent) : QDialog(parent), m_dialogDate(Today())
{
    setObjectName(QStringLiteral("TitleDateSettingsForm"));
    setWindowTitle(QStringLiteral("Titel - Datum"));

    DateFormat_st = new QLabel(QStringLiteral("Datums&format:"), this);
    DateFormat_st->setObjectName(QStringLiteral("DateFormat_st"));
    DateFormat_cb = new QComboBox(this);
    DateFormat_cb->setObjectName(QStringLiteral("DateFormat_cb"));
    // The position of each entry is the stored format number. LoadFromProject and OKBtnClick pass
    // the index back and forth without any mapping.
    DateFormat_cb->addItems({QStringLiteral("TT_MM_JJJJ"), QStringLiteral("TT_MM_JJ"), QStringLiteral("JJJJ_MM_TT"),
                             QStringLiteral("JJ_MM_TT")});
    DateFormat_st->setBuddy(DateFormat_cb);

    DateType_rg = new QGroupBox(QStringLiteral("&Verwendetes Datum"), this);
    DateType_rg->setObjectName(QStringLiteral("DateType_rg"));
    DateType_group = new QButtonGroup(this);
    auto *typeLayout = new QVBoxLayout(DateType_rg);
    const QStringList types{QStringLiteral("A&ktuelles Datum"), QStringLiteral("Man&uelles Datum"),
                            QStringLiteral("Erstellungsdatum der &Zusammenstellung")};
    for (int i = 0; i < types.size(); ++i) {
        auto *button = new QRadioButton(types.at(i), DateType_rg);
        button->setObjectName(QStringLiteral("DateType_rb%1").arg(i));
        // The ids 0..2 follow the list of captions. OKBtnClick stores checkedId as the type, and
        // SelectType looks a button up by the stored type.
        DateType_group->addButton(button, i);
        typeLayout->addWidget(button);
    }

    ManDate_gb = new QGroupBox(QStringLiteral("&Manuelles Datum"), this);
    ManDate_gb->setObjectName(QStringLiteral("ManDate_gb"));
    auto *dateLayout = new QFormLayout(ManDate_gb);
    ManDateDay_se = AddDateField(ManDate_gb, dateLayout, QStringLiteral("ManDateDay"), QStringLiteral("&Tag:"), 1, 31,
                                 2, &ManDateDay_st);
    ManDateMonth_se = AddDateField(ManDate_gb, dateLayout, QStringLiteral("ManDateMonth"), QStringLiteral("Mo&nat:"), 1,
                                   12, 2, &ManDateMonth_st);
    // The year allows 0..9999 and four characters, unlike the two-character day and month fields.
    ManDateYear_se = AddDateField(ManDate_gb, dateLayout, QStringLiteral("ManDateYear"), QStringLiteral("&Jahr:"), 0,
                                  9999, 4, &ManDateYear_st);

    DatePreview_st = new QLabel(QStringLiteral("Vo&rschau:"), this);
    DatePreview_st->setObjectName(QStringLiteral("DatePreview_st"));
    DatePreview_ed = new QLineEdit(this);
    DatePreview_ed->setObjectName(QStringLiteral("DatePreview_ed"));
    DatePreview_ed->setReadOnly(true);
    DatePreview_ed->setFrame(false);
    DatePreview_st->setBuddy(DatePreview_ed);

    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("OK"), QStringLiteral("OKBtn"), QStringLiteral("CancelBtn"));
    OKBtn = closing.ok;
    CancelBtn = closing.cancel;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DateFormat_st);
    layout->addWidget(DateFormat_cb);
    layout->addWidget(DateType_rg);
    layout->addWidget(ManDate_gb);
    layout->addWidget(DatePreview_st);
    layout->addWidget(DatePreview_ed);
    layout->addLayout(closing.row);

    // activated is emitted only when the user picks an entry, not by setCurrentIndex in
    // LoadFromProject. There, the refresh comes from SelectType instead.
    connect(DateFormat_cb, &QComboBox::activated, this, [this] { RefreshPreview(); });
    // A change of choice toggles two buttons, first the old one off and then the new one on. Only
    // the one being checked acts.
    connect(DateType_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            DateType_rgClick(id);
    });
    // A day that is not a whole number leaves the preview as it was.
    connect(ManDateDay_se, &QAbstractSpinBox::editingFinished, this, [this] {
        if (IsWholeNumber(ManDateDay_se->RawText()))
            RefreshPreview();
    });
    // Leaving the month or the year can change the number of days allowed, so both go through the
    // same bound update.
    connect(ManDateMonth_se, &QAbstractSpinBox::editingFinished, this, [this] {
        if (IsWholeNumber(ManDateMonth_se->RawText()))
            ManDateMonthOrYear_seExit();
    });
    connect(ManDateYear_se, &QAbstractSpinBox::editingFinished, this, [this] {
        if (IsWholeNumber(ManDateYear_se->RawText()))
            ManDateMonthOrYear_seExit();
    });
    connect(OKBtn, &QPushButton::clicked, this, &TTitleDateSettingsForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    LoadFromProject();
}

void TTitleDateSettingsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    DateFormat_cb->setFocus();
}

void TTitleDateSettingsForm::LoadFromProject()
{
    const model::TProject *project = model::CurrentProject();
    if (!project)
        return;
    const int format = project->TitleDateFormat();
    // A stored format outside the list falls back to the first entry.
    DateFormat_cb->setCurrentIndex(format >= 0 && format < DateFormat_cb->count() ? format : 0);
    // The day's bound follows the stored month first, so that a stored day is not cut by a bound
    // left over from an earlier edit.
    ManDateMonth_se->ShowValue(project->TitleDateMonth());
    ManDateYear_se->ShowValue(project->TitleDateYear());
    // The bound is worked out from the month and year just shown, before the day is filled in.
    ManDateDay_se->setMaximum(DaysInMonth(ManDateMonth_se->value(), ManDateYear_se->value()));
    ManDateDay_se->ShowValue(project->TitleDateDay());
    const int type = project->TitleDateType();
    // A type from a hand-edited file that means nothing reads as the current date.
    SelectType(type >= model::TitleDateCurrent && type <= model::TitleDateCreation ? type : model::TitleDateCurrent);
}

void TTitleDateSettingsForm::SelectType(int type)
{
    // Toggling an already checked button emits no signal, so that case calls DateType_rgClick
    // directly. Either way, the enabling of the date fields and the preview refresh run once.
    QAbstractButton *button = DateType_group->button(type);
    if (button->isChecked())
        DateType_rgClick(type);
    else
        button->setChecked(true); // fires DateType_rgClick
}

void TTitleDateSettingsForm::DateType_rgClick(int type)
{
    const bool manual = type == model::TitleDateManual;
    // The manual-date group and all its labels and fields can be used only while the manual type
    // is chosen.
    for (QWidget *widget : std::initializer_list<QWidget *>{ManDate_gb, ManDateDay_st, ManDateDay_se, ManDateMonth_st,
                                                            ManDateMonth_se, ManDateYear_st, ManDateYear_se})
        widget->setEnabled(manual);
    RefreshPreview();
}

void TTitleDateSettingsForm::RefreshPreview()
{
    const int format = DateFormat_cb->currentIndex();
    // Only the manual type reads the three fields, and it uses their values, not their raw texts.
    // Both other types show the date fixed at construction.
    if (DateType_group->checkedId() == model::TitleDateManual)
        DatePreview_ed->setText(
            model::FormatTitleDate(format, ManDateYear_se->value(), ManDateMonth_se->value(), ManDateDay_se->value()));
    else
        DatePreview_ed->setText(model::FormatTitleDate(format, m_dialogDate));
}

// Starts from each field's value and takes its raw text instead when that text is a whole number.
// For example, with month 2 typed, year 100 and day 30, days is 28. The day then shows 28, and its
// maximum becomes 28.
void TTitleDateSettingsForm::ManDateMonthOrYear_seExit()
{
    // The entered texts count, also while the other field has not been left yet.
    int month = ManDateMonth_se->value();
    int year = ManDateYear_se->value();
    IsWholeNumber(ManDateMonth_se->RawText(), &month);
    IsWholeNumber(ManDateYear_se->RawText(), &year);
    const int days = DaysInMonth(month, year);
    // A day above the new bound is brought down to the last day of the month, so day 31 in month 4
    // becomes 30.
    if (ManDateDay_se->value() > days)
        ManDateDay_se->ShowValue(days);
    ManDateDay_se->setMaximum(days);
    RefreshPreview();
}

void TTitleDateSettingsForm::OKBtnClick()
{
    // If the numeric check fails, the dialog stays open and nothing is written.
    if (!CheckNumericFields(this))
        return;
    if (model::TProject *project = model::CurrentProject()) {
        project->SetTitleDateFormat(DateFormat_cb->currentIndex());
        project->SetTitleDateType(DateType_group->checkedId());
        project->SetTitleDateYear(static_cast<uint16_t>(ManDateYear_se->value()));
        project->SetTitleDateMonth(static_cast<uint16_t>(ManDateMonth_se->value()));
        project->SetTitleDateDay(static_cast<uint16_t>(ManDateDay_se->value()));
    }
    accept();
}

void TTitleDateSettingsForm::done(int result)
{
    // Unlike the counter form, this one reloads after every closing, OK included, once the base
    // class has closed it. After OK, the fields then show what was just stored.
    QDialog::done(result);
    // Every closing starts the next showing from what the project holds.
    LoadFromProject();
    // Drops the focus left in the hidden dialog. At the next showing, showEvent puts it on the
    // format list again.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

} // namespace quenda::settings
