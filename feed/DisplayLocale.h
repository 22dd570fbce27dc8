#pragma once

#include <QLocale>
#include <QString>

// The locale the program shows dates and times in: the user's regional formats, as the
// locale of dates and times names them (LC_ALL, else LC_TIME, else LANG). Where that makes
// no regional choice (C, POSIX or nothing at all, as in containers and minimal systems), the
// Russian formats of the program's own language, so that the window never shows an English
// month among its Russian texts.
QLocale DisplayLocale();

// Whether a locale name as LC_ALL, LC_TIME or LANG give it ("C.UTF-8", "POSIX", "") makes
// no regional choice.
bool MakesNoRegionalChoice(const QString &LocaleName);
