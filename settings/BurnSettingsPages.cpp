// SPDX-License-Identifier: GPL-2.0-or-later
// Construction of the pages of the burn settings dialogs.
#include "BurnSettings.h"
#include "NumericFields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quenda::settings {

namespace {

// Returns the pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <typename Widget> Widget *Named(Widget *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A label and its field as siblings, so the screen reader names the field after the label.
QLabel *LabelFor(QWidget *field, const QString &caption, const char *name)
{
    // The label becomes a sibling of the field by taking the field's parent, so the field must
    // already have a parent when this is called. Otherwise the label is created without one.
    auto *label = Named(new QLabel(caption, field->parentWidget()), name);
    // With a buddy, the label's & mnemonic moves focus to the field.
    label->setBuddy(field);
    return label;
}

QLineEdit *ReadOnlyLine(QWidget *parent, const char *name)
{
    auto *edit = Named(new QLineEdit(parent), name);
    // Read-only and frameless, so the value reads like plain text but can still be focused and
    // selected.
    edit->setReadOnly(true);
    edit->setFrame(false);
    return edit;
}

} // namespace

QWidget *TBurnSettingsForm::CreateMultiSessionPage()
{
    // The page is created without a parent and belongs to whoever receives it until it is added to
    // a widget.
    auto *page = Named(new QWidget, "MultiSession_ts");
    MultiSessionType_rg = Named(new QGroupBox(QStringLiteral("M&ultisessionart"), page), "MultiSessionType_rg");
    // The button group is owned by the dialog, not the group box. The ids 0, 1 and 2 follow the
    // item order and are the values that reach MultiSessionType_rgClick.
    MultiSessionType_group = new QButtonGroup(this);
    auto *groupLayout = new QVBoxLayout(MultiSessionType_rg);
    const QStringList items{QStringLiteral("Multisession Disk &starten"),
                            QStringLiteral("Multisession Disk &fortsetzen"), QStringLiteral("&Kein Multisession")};
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), MultiSessionType_rg);
        button->setObjectName(QStringLiteral("MultiSessionType_rb%1").arg(i));
        MultiSessionType_group->addButton(button, i);
        groupLayout->addWidget(button);
    }
    // The first type starts checked. This reaches MultiSessionType_rgClick only if
    // ConnectReactions has already run.
    MultiSessionType_group->button(0)->setChecked(true);

    Advice_me = Named(new QPlainTextEdit(page), "Advice_me");
    Advice_me->setReadOnly(true);
    Advice_me->setFrameShape(QFrame::NoFrame);
    // Tab leaves the read-only text instead of being inserted, so keyboard users can pass through
    // the page.
    Advice_me->setTabChangesFocus(true);
    // The label names the text for the screen reader as well.
    Advice_st = LabelFor(Advice_me, QStringLiteral("&Hinweis:"), "Advice_st");

    // The layout order sets the screen order. The label is created after its text but placed above
    // it.
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(MultiSessionType_rg);
    layout->addWidget(Advice_st);
    layout->addWidget(Advice_me);
    return page;
}

QWidget *TBurnSettingsForm::CreateIsoPage()
{
    auto *page = Named(new QWidget, "Iso_ts");
    // The combo indices 0 and 1 are the values the rest of the dialog reads for the data mode.
    NCITEF_USE_MODE2_cb = Named(new QComboBox(page), "NCITEF_USE_MODE2_cb");
    NCITEF_USE_MODE2_cb->addItems({QStringLiteral("Mode 1"), QStringLiteral("Mode2 / XA")});
    NCITEF_USE_MODE2_st = LabelFor(NCITEF_USE_MODE2_cb, QStringLiteral("&Datenmodus:"), "NCITEF_USE_MODE2_st");
    // This combo exists only when this page is built, and HasIsoPage tests exactly this pointer.
    // In the UDF dialog it stays null.
    NCITEF_USE_JOLIET_cb = Named(new QComboBox(page), "NCITEF_USE_JOLIET_cb");
    NCITEF_USE_JOLIET_cb->addItems({QStringLiteral("Nur ISO 9960"), QStringLiteral("ISO 9960 + Joliet")});
    NCITEF_USE_JOLIET_st = LabelFor(NCITEF_USE_JOLIET_cb, QStringLiteral("Datei&system:"), "NCITEF_USE_JOLIET_st");
    NCITEF_RELAX_JOLIET_ckb =
        Named(new QCheckBox(QStringLiteral("Me&hr als 64 Zeichen für Jolietnamen erlauben"), page),
              "NCITEF_RELAX_JOLIET_ckb");

    auto *layout = new QVBoxLayout(page);
    for (QWidget *widget :
         std::initializer_list<QWidget *>{NCITEF_USE_MODE2_st, NCITEF_USE_MODE2_cb, NCITEF_USE_JOLIET_st,
                                          NCITEF_USE_JOLIET_cb, NCITEF_RELAX_JOLIET_ckb})
        layout->addWidget(widget);
    // The stretch keeps the controls packed at the top of the page.
    layout->addStretch(1);
    return page;
}

QWidget *TBurnSettingsForm::CreateTitlePage()
{
    auto *page = Named(new QWidget, "Title_ts");
    DiskName_ed = Named(new QLineEdit(page), "DiskName_ed");
    DiskName_st = LabelFor(DiskName_ed, QStringLiteral("Disk&name:"), "DiskName_st");
    PreviewDiskName_ed = ReadOnlyLine(page, "PreviewDiskName_ed");
    // The preview shows a fixed text until the disc name or title options change it.
    PreviewDiskName_ed->setText(QStringLiteral("Disk"));
    PreviewDiskName_st = LabelFor(PreviewDiskName_ed, QStringLiteral("&Vorschau - Diskname:"), "PreviewDiskName_st");
    DiskNameAsRead_ed = ReadOnlyLine(page, "DiskNameAsRead_ed");
    DiskNameAsRead_st = LabelFor(DiskNameAsRead_ed, QStringLiteral("Auf der Disk &gekürzt zu:"), "DiskNameAsRead_st");
    // Both parts of the shortened-name row start hidden and take no space in the layout while
    // hidden.
    DiskNameAsRead_st->hide();
    DiskNameAsRead_ed->hide();

    Date_gb = Named(new QGroupBox(QStringLiteral("&Datum"), page), "Date_gb");
    IsTitleDateAdded_ckb =
        Named(new QCheckBox(QStringLiteral("Datum zu Diskname hinzu&fügen"), Date_gb), "IsTitleDateAdded_ckb");
    TitleDateSettings_bu =
        Named(new QPushButton(QStringLiteral("Dat&umseinstellungen..."), Date_gb), "TitleDateSettings_bu");
    // The settings button stays disabled until the date check box enables it through
    // IsTitleDateAdded_ckbClick.
    TitleDateSettings_bu->setEnabled(false);
    auto *dateLayout = new QVBoxLayout(Date_gb);
    dateLayout->addWidget(IsTitleDateAdded_ckb);
    dateLayout->addWidget(TitleDateSettings_bu);

    Counter_gb = Named(new QGroupBox(QStringLiteral("&Zähler"), page), "Counter_gb");
    IsTitleCounterAdded_ckb = Named(
        new QCheckBox(QStringLiteral("Zä&hler zu Diskname hinzufügen (Hinweis: Zählt das Brennen von einem Projekt.)"),
                      Counter_gb),
        "IsTitleCounterAdded_ckb");
    TitleCounterSettings_bu =
        Named(new QPushButton(QStringLiteral("Zäh&lereinstellungen..."), Counter_gb), "TitleCounterSettings_bu");
    // The counter settings button follows IsTitleCounterAdded_ckb in the same way as the date
    // pair.
    TitleCounterSettings_bu->setEnabled(false);
    auto *counterLayout = new QVBoxLayout(Counter_gb);
    counterLayout->addWidget(IsTitleCounterAdded_ckb);
    counterLayout->addWidget(TitleCounterSettings_bu);

    auto *layout = new QVBoxLayout(page);
    for (QWidget *widget :
         std::initializer_list<QWidget *>{DiskName_st, DiskName_ed, PreviewDiskName_st, PreviewDiskName_ed,
                                          DiskNameAsRead_st, DiskNameAsRead_ed, Date_gb, Counter_gb})
        layout->addWidget(widget);
    layout->addStretch(1);
    return page;
}

QWidget *TBurnSettingsForm::CreateBurnPage()
{
    auto *page = Named(new QWidget, "Burn_ts");
    BurnOptions_gb = Named(new QGroupBox(QStringLiteral("Brenn&optionen"), page), "BurnOptions_gb");
    auto *options = new QVBoxLayout(BurnOptions_gb);
    // The lambda captures by reference, which is valid because it is only called within this
    // function. Each call adds the box to the options layout, so the call order is the screen
    // order.
    const auto addBox = [&](const QString &caption, const char *name) {
        auto *box = Named(new QCheckBox(caption, BurnOptions_gb), name);
        options->addWidget(box);
        return box;
    };
    NBF_SIMULATE_ckb = addBox(QStringLiteral("&Simulation"), "NBF_SIMULATE_ckb");
    NBF_WRITE_ckb = addBox(QStringLiteral("Br&ennen"), "NBF_WRITE_ckb");
    NBF_CLOSE_SESSION_ckb =
        addBox(QStringLiteral("&Disk finalisieren (Kein weiteres Schreiben möglich!)"), "NBF_CLOSE_SESSION_ckb");
    // Finalizing starts disabled; whether it can be chosen is decided elsewhere in the dialog.
    NBF_CLOSE_SESSION_ckb->setEnabled(false);
    NBF_DISABLE_EJECT_ckb = addBox(QStringLiteral("Disk nach dem Brennen &nicht auswerfen"), "NBF_DISABLE_EJECT_ckb");
    NBF_VERIFY_ckb = addBox(QStringLiteral("Disk nach dem Brennen über&prüfen"), "NBF_VERIFY_ckb");
    NBF_BUF_UNDERRUN_PROT_ckb = addBox(QStringLiteral("S&uper Link verwenden"), "NBF_BUF_UNDERRUN_PROT_ckb");

    RecorderSettings_gb = Named(new QGroupBox(QStringLiteral("&Rekordereinstellungen"), page), "RecorderSettings_gb");
    // The write method and speed combos are left empty here and are filled from the selected
    // recorder.
    NBF_DAO_cb = Named(new QComboBox(RecorderSettings_gb), "NBF_DAO_cb");
    NBF_DAO_st = LabelFor(NBF_DAO_cb, QStringLiteral("S&chreibmethode:"), "NBF_DAO_st");
    DeviceSpeed_cb = Named(new QComboBox(RecorderSettings_gb), "DeviceSpeed_cb");
    DeviceSpeed_st = LabelFor(DeviceSpeed_cb, QStringLiteral("Schreib&geschwindigkeit:"), "DeviceSpeed_st");
    NumberOfCopies_se = Named(new TSpinEdit(RecorderSettings_gb), "NumberOfCopies_se");
    // At least one copy: a job of none would end as a success without writing anything.
    NumberOfCopies_se->setRange(1, 10);
    NumberOfCopies_st = LabelFor(NumberOfCopies_se, QStringLiteral("Anza&hl der Kopien:"), "NumberOfCopies_st");
    auto *recorder = new QVBoxLayout(RecorderSettings_gb);
    for (QWidget *widget : std::initializer_list<QWidget *>{NBF_DAO_st, NBF_DAO_cb, DeviceSpeed_st, DeviceSpeed_cb,
                                                            NumberOfCopies_st, NumberOfCopies_se})
        recorder->addWidget(widget);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(BurnOptions_gb);
    layout->addWidget(RecorderSettings_gb);
    layout->addStretch(1);
    return page;
}

void TBurnSettingsForm::ConnectReactions()
{
    // idToggled fires for both the button losing the check and the one gaining it. Filtering on
    // checked runs the click handler once per change, with the new type's id.
    connect(MultiSessionType_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            MultiSessionType_rgClick(id);
    });
    // Only a user's pick applies the relax rule; loading a project selects without reaction.
    if (NCITEF_USE_JOLIET_cb)
        connect(NCITEF_USE_JOLIET_cb, &QComboBox::activated, this, &TBurnSettingsForm::NCITEF_USE_JOLIET_cbClick);
    // Unlike activated, toggled also fires when code calls setChecked. Loading a project therefore
    // runs these handlers and updates the dependent buttons.
    connect(IsTitleDateAdded_ckb, &QCheckBox::toggled, this, &TBurnSettingsForm::IsTitleDateAdded_ckbClick);
    connect(IsTitleCounterAdded_ckb, &QCheckBox::toggled, this, &TBurnSettingsForm::IsTitleCounterAdded_ckbClick);
    // textChanged also fires on setText, so a loaded disc name refreshes the preview as typing
    // does.
    connect(DiskName_ed, &QLineEdit::textChanged, this, &TBurnSettingsForm::DiskName_edChange);
    connect(TitleDateSettings_bu, &QPushButton::clicked, this, &TBurnSettingsForm::TitleDateSettings_buClick);
    connect(TitleCounterSettings_bu, &QPushButton::clicked, this, &TBurnSettingsForm::TitleCounterSettings_buClick);
    // Every sender, including OKBtn and CancelBtn, must exist before this runs. A null sender
    // makes connect fail and leave no connection.
    connect(OKBtn, &QPushButton::clicked, this, &TBurnSettingsForm::OKBtnClick);
    // Cancel goes through QDialog::reject, which ends in the overridden done with a rejected
    // result.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace quenda::settings
