// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnSettings.h"

#include <memory>

namespace quenda::settings {

class TBurnSettingsISOForm : public TBurnSettingsForm
{
    Q_OBJECT
public:
    TBurnSettingsISOForm(IRecorderChoice *recorders, QWidget *parent = nullptr);
};

// The same without the ISO page.
class TBurnSettingsUDFForm : public TBurnSettingsForm
{
    Q_OBJECT
public:
    TBurnSettingsUDFForm(IRecorderChoice *recorders, QWidget *parent = nullptr);
};

class TBurnSettingsUDFISOForm : public TBurnSettingsForm
{
    Q_OBJECT
public:
    TBurnSettingsUDFISOForm(IRecorderChoice *recorders, QWidget *parent = nullptr);
};

// The settings dialog for a project kind (0 ISO, 1 UDF, 2 UDF/ISO).
std::unique_ptr<TBurnSettingsForm> CreateBurnSettingsForm(int projectType, IRecorderChoice *recorders, QWidget *parent);

} // namespace quenda::settings
