// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

namespace quenda::model {

class TProject;

// Date formats of the disc title: "TT_MM_JJJJ", "TT_MM_JJ", "JJJJ_MM_TT", "JJ_MM_TT".
enum TitleDateFormatValue : int32_t
{
    TitleDateDayMonthYear4 = 0,
    TitleDateDayMonthYear2 = 1,
    TitleDateYear4MonthDay = 2,
    TitleDateYear2MonthDay = 3,
};

// Which date the title carries.
enum TitleDateTypeValue : int32_t
{
    TitleDateCurrent = 0,
    TitleDateManual = 1,
    TitleDateCreation = 2,
};

// Empty text for a format outside 0..3.
QString FormatTitleDate(int format, int year, int month, int day);
QString FormatTitleDate(int format, const QDate &date);
QString FormatTitleCounter(int start, int increment, int32_t count, int minLength);

// DiskName, then the date part and the counter part when the project adds them. today is the
// date a type-0 title carries; callers pass the clock's date.
QString ComposeDiskTitle(const TProject &project, const QDate &today = QDate::currentDate());

// After the last copy of a burn job was written successfully: one step per job, never per copy.
void AdvanceBurnCounter(TProject &project);

} // namespace quenda::model
