#pragma once
// Dates as the stored files count them: whole days since 30 December 1899.

#include <QDate>

namespace tavro {

inline int dayNumber(const QDate& date)
{
    return static_cast<int>(QDate(1899, 12, 30).daysTo(date));
}

inline int todayDayNumber() { return dayNumber(QDate::currentDate()); }

}  // namespace tavro
