#pragma once

#include "feed/DateTime.h"

#include <QString>
#include <QStringList>

// Removes mark-up tags in place: every "<" up to the next ">" is dropped, all text between
// tags is kept as it stands. A ">" with no "<" before it and a "<" with no ">" after it are
// text and stay.
void StripTags(QString &S);

// 0-based index of the first element of Values equal to S, or -1. Without CaseSensitive
// letter case is ignored (Cyrillic included).
int IndexOfText(const QString &S, const QStringList &Values, bool CaseSensitive);

// 1 to 12 for "JAN" .. "DEC" in any letter case, 0 for anything else.
quint8 MonthByName(const QString &S);

// The feed's publication date ("Sat, 08 May 2010 12:34:56 +0400") as the moment in UTC that
// its time and zone offset give (08:34:56 UTC in the example). 0 when the text does not
// convert, its zone included: the offset must be a sign and four digits.
TDateTime RssDateToDateTime(const QString &S);
