// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDate>

namespace quenda::settings {

// Today's date as the title previews see it; tests fix it for their lifetime.
QDate Today();

class ScopedToday
{
public:
    explicit ScopedToday(const QDate &date);
    ~ScopedToday();
    ScopedToday(const ScopedToday &) = delete;
    ScopedToday &operator=(const ScopedToday &) = delete;

private:
    QDate m_previous;
};

} // namespace quenda::settings
