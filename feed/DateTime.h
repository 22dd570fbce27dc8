#pragma once

#include <QDateTime>

// A date-time as the program keeps it: days since 30 December 1899 (midnight) as a double,
// the fraction being the time of day. 0 stands for "no date". The value is a wall-clock
// time: it carries no time zone.
using TDateTime = double;

// Converts to and from Qt's date-time; the Qt value is a local, zone-less wall-clock time.
// An invalid QDateTime gives 0.
TDateTime DateTimeFromQt(const QDateTime &Value);
QDateTime DateTimeToQt(TDateTime Value);
