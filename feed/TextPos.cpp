/*
 * Turns positions counted from 1 into Qt's 0-based indexes and back.
 */
#include "feed/TextPos.h"

qsizetype Pos(const QString &Sub, const QString &S, qsizetype From)
{
    if (From < 1 || From > S.size() || Sub.isEmpty()) {
        return 0;
    }
    // A miss is -1, so adding 1 gives 0; "b" in "abcb" from 3 gives 4.
    return S.indexOf(Sub, From - 1) + 1;
}

QString Copy(const QString &S, qsizetype Index, qsizetype Count)
{
    if (Index < 1) {
        Index = 1;
    }
    if (Count < 1 || Index > S.size()) {
        return QString();
    }
    return S.mid(Index - 1, Count);
}

void Delete(QString &S, qsizetype Index, qsizetype Count)
{
    if (Index < 1 || Index > S.size() || Count < 1) {
        return;
    }
    S.remove(Index - 1, Count);
}
