// SPDX-License-Identifier: GPL-2.0-or-later
#include "SortRequester.h"

#include "DialogButtons.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quenda::editor {

namespace {

// Fills a titled box with one radio button per item and adds each to the caller's group, using its
// position as the id. Each button is named after the box, so the third column entry becomes
// "SortAttribute_rg_2".
QGroupBox *RadioGroup(QWidget *parent, const char *name, const QString &title, const QStringList &items,
                      QButtonGroup *group)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items.at(i), box);
        radio->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    return box;
}

} // namespace

TSortRequester_fo::TSortRequester_fo(QWidget *owner, int column, bool ascending) : QDialog(owner)
{
    setObjectName(QStringLiteral("SortRequester_fo"));
    setWindowTitle(QStringLiteral("Sortieren"));
    // The window has only a title bar, system menu and close button, with no minimize, maximize or
    // help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    m_attributeGroup = new QButtonGroup(this);
    m_directionGroup = new QButtonGroup(this);
    // Four columns with ids 0 to 3 in this order, which Column() returns as they are.
    SortAttribute_rg = RadioGroup(
        this, "SortAttribute_rg", QStringLiteral("Sortieren nach S&palte"),
        {QStringLiteral("&Name"), QStringLiteral("&Größe"), QStringLiteral("&Typ"), QStringLiteral("Geän&dert")},
        m_attributeGroup);
    SortDirection_rg = RadioGroup(this, "SortDirection_rg", QStringLiteral("Sortier&richtung"),
                                  {QStringLiteral("A&ufsteigend"), QStringLiteral("A&bsteigend")}, m_directionGroup);

    const platform::DialogButtons closing = platform::CreateDialogButtons(
        this, QStringLiteral("&Sortieren"), QStringLiteral("OKBtn"), QStringLiteral("CancelBtn"));
    OKBtn = closing.ok;
    CancelBtn = closing.cancel;

    auto *groups = new QHBoxLayout;
    groups->addWidget(SortAttribute_rg);
    groups->addWidget(SortDirection_rg);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(closing.row);

    // A column with no button, for example -1 or 4, falls back to checking "&Name" (id 0).
    if (QAbstractButton *item = m_attributeGroup->button(column))
        item->setChecked(true);
    else
        m_attributeGroup->button(0)->setChecked(true);
    // The direction shown is the list's real one, also when a header click made it descending.
    m_directionGroup->button(ascending ? 0 : 1)->setChecked(true);

    // Both buttons only close the dialog. The caller reads the choice afterwards through Column()
    // and Ascending().
    connect(OKBtn, &QPushButton::clicked, this, &TSortRequester_fo::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TSortRequester_fo::CancelBtnClick);
}

int TSortRequester_fo::Column() const
{
    // The constructor checks one button in each group, and an exclusive group keeps one checked.
    // This therefore yields an id from 0 to 3.
    return m_attributeGroup->checkedId();
}

bool TSortRequester_fo::Ascending() const
{
    // Id 0 is "A&ufsteigend", so any other checked id, which means the descending button, reads as
    // false.
    return m_directionGroup->checkedId() == 0;
}

void TSortRequester_fo::showEvent(QShowEvent *event)
{
    // Focus is set after the base class has shown the window, so the checked column receives the
    // keyboard as the dialog appears.
    QDialog::showEvent(event);
    if (QAbstractButton *checked = m_attributeGroup->checkedButton())
        checked->setFocus();
}

void TSortRequester_fo::OKBtnClick()
{
    accept();
}

void TSortRequester_fo::CancelBtnClick()
{
    reject();
}

} // namespace quenda::editor
