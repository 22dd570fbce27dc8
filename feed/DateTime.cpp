/*
 * Splits a moment into whole UTC days and a time of day, and joins them back.
 */
#include "feed/DateTime.h"

#include <cmath>

namespace {

const QDate Epoch(1899, 12, 30);
constexpr double MSecsPerDay = 86400000.0;

} // namespace

TDateTime DateTimeFromQt(const QDateTime &Value)
{
    if (!Value.isValid()) {
        return 0;
    }
    const QDateTime Utc = Value.toUTC();
    const double Days = static_cast<double>(Epoch.daysTo(Utc.date()));
    return Days + Utc.time().msecsSinceStartOfDay() / MSecsPerDay;
}

QDateTime DateTimeToQt(TDateTime Value)
{
    // Floor keeps the fraction non-negative before the epoch: -0.25 becomes day -1 plus 0.75, or
    // 18:00.
    const double Days = std::floor(Value);
    const auto MSecs = static_cast<int>(std::llround((Value - Days) * MSecsPerDay));
    QDate Date = Epoch.addDays(static_cast<qint64>(Days));
    QTime Time = QTime::fromMSecsSinceStartOfDay(0);
    // Rounding can give a full 86400000, which no QTime holds, so it becomes the next midnight.
    if (MSecs >= static_cast<int>(MSecsPerDay)) {
        Date = Date.addDays(1);
    } else {
        Time = QTime::fromMSecsSinceStartOfDay(MSecs);
    }
    return QDateTime(Date, Time, Qt::UTC);
}
