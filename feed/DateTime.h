#pragma once

#include <QDateTime>

// A date-time as the program keeps it: days since 30 December 1899 (midnight) as a double,
// the fraction being the time of day. 0 stands for "no date". The value is a moment in UTC,
// so that dates given with different zone offsets compare as the moments they are; it is
// shown in local time.
using TDateTime = double;

// Converts to and from Qt's date-time. Any QDateTime counts as the moment it stands for
// (a local one is taken from local time); the value back is in UTC. An invalid QDateTime
// gives 0.
TDateTime DateTimeFromQt(const QDateTime &Value);
QDateTime DateTimeToQt(TDateTime Value);
