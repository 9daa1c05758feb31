// SPDX-License-Identifier: GPL-2.0-or-later
#include "DiskTitle.h"

#include "ProjectClasses.h"

#include <limits>

namespace quenda::model {

namespace {

// Pads a value below 10 with one zero: 7 gives "07", 12 stays "12".
QString TwoDigits(int value)
{
    return value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

} // namespace

QString FormatTitleDate(int format, int year, int month, int day)
{
    const QString dayText = TwoDigits(day);
    const QString monthText = TwoDigits(month);
    // Years below 1000 are padded to four digits, so 987 gives "0987" and the two-digit form "87";
    // a longer year is not cut, and year2 is its last two digits.
    const QString year4 = QString::number(year).rightJustified(4, QLatin1Char('0'));
    const QString year2 = year4.right(2);
    const QChar separator = QLatin1Char('_');
    // The format picks the order of the parts; any other value gives an empty text.
    switch (format) {
    case TitleDateDayMonthYear4:
        return dayText + separator + monthText + separator + year4;
    case TitleDateDayMonthYear2:
        return dayText + separator + monthText + separator + year2;
    case TitleDateYear4MonthDay:
        return year4 + separator + monthText + separator + dayText;
    case TitleDateYear2MonthDay:
        return year2 + separator + monthText + separator + dayText;
    default:
        return QString();
    }
}

QString FormatTitleDate(int format, const QDate &date)
{
    return FormatTitleDate(format, date.year(), date.month(), date.day());
}

QString FormatTitleCounter(int start, int increment, int32_t count, int minLength)
{
    // The counter is 32-bit signed; computed wide and wrapped so that an absurd burn count from a
    // hand-edited file cannot overflow.
    const int64_t wide = static_cast<int64_t>(start) + static_cast<int64_t>(count) * increment;
    // Keeps the low 32 bits of the sum as a signed value. For example, start 1, increment 1 and
    // count 4 give 5, which minLength 3 turns into "005". Start 2147483647 with increment 1 and
    // count 1 gives 2^31, which wraps to -2147483648.
    const auto value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
    return QString::number(value).rightJustified(minLength, QLatin1Char('0'));
}

QString ComposeDiskTitle(const TProject &project, const QDate &today)
{
    QString title = project.DiskName();
    if (project.IsTitleDateAdded())
        title += project.TitleDatePart(today);
    if (project.IsTitleCounterAdded())
        title += project.TitleCounterPart();
    return title;
}

void AdvanceBurnCounter(TProject &project)
{
    // Stops at the largest int32 instead of wrapping, so the counter then stays at that value.
    if (project.ProjectBurnCounter() < std::numeric_limits<int32_t>::max())
        project.SetProjectBurnCounter(project.ProjectBurnCounter() + 1);
}

} // namespace quenda::model
