#pragma once

#include <QString>

// Helpers that count positions from 1, as the feed's text rules do: a text that is not
// found has position 0. Every helper clamps its arguments, so no position can read or
// write outside the string.

// Position of the first Sub in S at or after position From; 0 when not found or when From
// lies outside S.
qsizetype Pos(const QString &Sub, const QString &S, qsizetype From = 1);

// Up to Count characters of S starting at position Index; an Index below 1 starts at the
// first character, a Count below 1 gives the empty text.
QString Copy(const QString &S, qsizetype Index, qsizetype Count);

// Removes up to Count characters of S starting at position Index; nothing when Index lies
// outside S or Count is below 1.
void Delete(QString &S, qsizetype Index, qsizetype Count);
