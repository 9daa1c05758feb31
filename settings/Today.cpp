// SPDX-License-Identifier: GPL-2.0-or-later
#include "Today.h"

namespace quenda::settings {

namespace {
QDate g_fixedToday; // invalid: the clock's date
}

QDate Today()
{
    return g_fixedToday.isValid() ? g_fixedToday : QDate::currentDate();
}

ScopedToday::ScopedToday(const QDate &date) : m_previous(g_fixedToday)
{
    g_fixedToday = date;
}

ScopedToday::~ScopedToday()
{
    g_fixedToday = m_previous;
}

} // namespace quenda::settings
