// SPDX-License-Identifier: GPL-2.0-or-later
#include "DiskTitle.h"

#include "FileInfo.h"
#include "ProjectClasses.h"

#include <gtest/gtest.h>
#include <limits>

namespace quenda::model::test {

// Format 0 is day_month_four-digit-year, 1 is day_month_two-digit-year, 2 is
// four-digit-year_month_day and 3 is two-digit-year_month_day. The formats 4 and -1 give an empty
// text. Year 7 is padded to 0007 or 07, and year 12345 is printed whole.
TEST(ModelDiskTitle, DateFormats)
{
    const struct
    {
        int format, year, month, day;
        const char *text;
    } cases[] = {
        {0, 2026, 12, 5, "05_12_2026"},    {1, 2026, 12, 5, "05_12_26"}, {2, 2026, 12, 5, "2026_12_05"},
        {3, 2026, 12, 5, "26_12_05"},      {0, 7, 1, 31, "31_01_0007"},  {1, 7, 1, 31, "31_01_07"},
        {2, 12345, 10, 10, "12345_10_10"}, {4, 2026, 12, 5, ""},         {-1, 2026, 12, 5, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFileDetails::FormatTitleDate(c.format, c.year, c.month, c.day), QString::fromLatin1(c.text))
            << c.format << " " << c.year;
}

// Each case expects start + increment * count, left-padded with zeros to minLength. Start 10,
// increment 5, count 2 gives 20. Start 5 with length 9 gives 000000005. A minLength of 0 still
// prints the full number 1.
TEST(ModelDiskTitle, Counter)
{
    const struct
    {
        int start, increment;
        int32_t count;
        int minLength;
        const char *text;
    } cases[] = {
        {1, 1, 0, 3, "001"}, {1, 1, 1, 3, "002"},     {10, 5, 0, 1, "10"},       {10, 5, 1, 1, "15"},
        {10, 5, 2, 1, "20"}, {1234, 1, 0, 1, "1234"}, {5, 1, 0, 9, "000000005"}, {1, 1, 0, 0, "1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFileDetails::FormatTitleCounter(c.start, c.increment, c.count, c.minLength),
                  QString::fromLatin1(c.text));
    // An absurd count from a hand-edited file wraps as 32-bit arithmetic does, without overflow.
    EXPECT_EQ(FormatTitleCounter(65535, 65535, std::numeric_limits<int32_t>::max(), 1),
              QString::number(static_cast<int32_t>(static_cast<uint32_t>(65535u + 2147483647u * 65535u))));
}

TEST(ModelDiskTitle, CompositionAndCounterAdvance)
{
    const QDate burnDay(2026, 12, 5);
    TIsoDataProject project(MediumTypeCd, QDate(2025, 1, 2));
    // With neither the counter nor the date switched on, the title is the bare disk name.
    EXPECT_EQ(ComposeDiskTitle(project, burnDay), QStringLiteral("Disk"));

    project.SetIsTitleCounterAdded(true);
    EXPECT_EQ(ComposeDiskTitle(project, burnDay), QStringLiteral("Disk_001"));

    project.SetIsTitleDateAdded(true);
    project.SetTitleDateFormat(TitleDateYear4MonthDay);
    // The date part comes before the counter, and each part is joined with an underscore.
    EXPECT_EQ(ComposeDiskTitle(project, burnDay), QStringLiteral("Disk_2026_12_05_001"));
    // One burn job of three copies: composed once, counted once.
    AdvanceBurnCounter(project);
    // After one advance the counter text moves from 001 to 002. The start 1 and increment 1 follow
    // from the first composed title.
    EXPECT_EQ(ComposeDiskTitle(project, burnDay), QStringLiteral("Disk_2026_12_05_002"));

    project.SetTitleDateType(TitleDateCreation);
    // The creation date type takes the date given to the project constructor, 2025-01-02, not
    // burnDay, and still uses the year-month-day format.
    EXPECT_EQ(project.TitleDatePart(burnDay), QStringLiteral("_2025_01_02"));
    project.SetTitleDateType(TitleDateManual);
    project.SetTitleDateYear(7);
    project.SetTitleDateMonth(3);
    project.SetTitleDateDay(4);
    project.SetTitleDateFormat(TitleDateDayMonthYear2);
    // The manual date year 7, month 3, day 4 in the two-digit-year form gives _04_03_07.
    EXPECT_EQ(project.TitleDatePart(burnDay), QStringLiteral("_04_03_07"));
    project.SetTitleDateType(9);
    // The unknown date type 9 falls back to burnDay, so 2026-12-05 is shown in the current format
    // as _05_12_26.
    EXPECT_EQ(project.TitleDatePart(burnDay), QStringLiteral("_05_12_26"));

    project.SetIsTitleCounterAdded(false);
    project.SetDiskName(QStringLiteral(" Name "));
    project.SetTitleDateType(TitleDateCurrent);
    // The spaces around the disk name are kept as they are. With the counter off, only the date
    // part is appended.
    EXPECT_EQ(ComposeDiskTitle(project, burnDay), QStringLiteral(" Name _05_12_26"));

    project.SetProjectBurnCounter(std::numeric_limits<int32_t>::max());
    AdvanceBurnCounter(project);
    // Advancing a counter that is already at the int32 maximum leaves it at the maximum instead of
    // wrapping it to a negative value.
    EXPECT_EQ(project.ProjectBurnCounter(), std::numeric_limits<int32_t>::max());
}

} // namespace quenda::model::test
