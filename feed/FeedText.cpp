#include "feed/FeedText.h"

#include "feed/TextPos.h"

#include <QDate>
#include <QTime>

#include <array>
#include <optional>

void StripTags(QString &S)
{
    const qsizetype First = S.indexOf(u'<');
    if (First < 0) {
        return;
    }
    QString Result;
    Result.reserve(S.size());
    Result.append(QStringView(S).left(First));
    qsizetype I = First;
    while (I < S.size()) {
        if (S.at(I) == u'<') {
            const qsizetype Close = S.indexOf(u'>', I + 1);
            if (Close < 0) {
                // A "<" that is never closed is text, not a tag.
                Result.append(QStringView(S).mid(I));
                break;
            }
            I = Close + 1;
            continue;
        }
        const qsizetype Next = S.indexOf(u'<', I);
        const qsizetype End = Next < 0 ? S.size() : Next;
        Result.append(QStringView(S).mid(I, End - I));
        I = End;
    }
    S = Result;
}

int IndexOfText(const QString &S, const QStringList &Values, bool CaseSensitive)
{
    const Qt::CaseSensitivity Sensitivity = CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype I = 0; I < Values.size(); ++I) {
        // Qt folds letter case character by character, so texts of other lengths never match.
        if (Values.at(I).size() == S.size() && S.compare(Values.at(I), Sensitivity) == 0) {
            return static_cast<int>(I);
        }
    }
    return -1;
}

quint8 MonthByName(const QString &S)
{
    static const QStringList Months = {
        QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"), QStringLiteral("APR"),
        QStringLiteral("MAY"), QStringLiteral("JUN"), QStringLiteral("JUL"), QStringLiteral("AUG"),
        QStringLiteral("SEP"), QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};
    return static_cast<quint8>(IndexOfText(S, Months, false) + 1);
}

namespace {

// Trims the characters up to and including the blank from both ends.
QString TrimBlanks(const QString &S)
{
    qsizetype Begin = 0;
    qsizetype End = S.size();
    while (Begin < End && S.at(Begin) <= u' ') {
        ++Begin;
    }
    while (End > Begin && S.at(End - 1) <= u' ') {
        --End;
    }
    return S.mid(Begin, End - Begin);
}

// Reads 1 to MaxDigits decimal digits at I; -1 when there is none.
int ReadNumber(QStringView S, qsizetype &I, int MaxDigits)
{
    int Value = 0;
    int Digits = 0;
    while (I < S.size() && Digits < MaxDigits && S.at(I) >= u'0' && S.at(I) <= u'9') {
        Value = Value * 10 + (S.at(I).unicode() - u'0');
        ++I;
        ++Digits;
    }
    return Digits == 0 ? -1 : Value;
}

bool Expect(QStringView S, qsizetype &I, QChar C)
{
    if (I < S.size() && S.at(I) == C) {
        ++I;
        return true;
    }
    return false;
}

// Reads "D.M.YYYY" with an optional " H:MM" or " H:MM:SS", always day first, whatever the
// user's regional settings: the text is built that way. Invalid when it is not such a
// date-time.
QDateTime DayMonthYearToDateTime(const QString &Text)
{
    const QString S = TrimBlanks(Text);
    qsizetype I = 0;
    const int Day = ReadNumber(S, I, 2);
    if (Day < 0 || !Expect(S, I, u'.')) {
        return {};
    }
    const int Month = ReadNumber(S, I, 2);
    if (Month < 0 || !Expect(S, I, u'.')) {
        return {};
    }
    const qsizetype YearStart = I;
    const int Year = ReadNumber(S, I, 4);
    if (Year < 1 || I - YearStart != 4) {
        return {};
    }
    const QDate Date(Year, Month, Day);
    if (!Date.isValid()) {
        return {};
    }
    QTime Time(0, 0);
    if (I < S.size()) {
        if (!Expect(S, I, u' ')) {
            return {};
        }
        while (I < S.size() && S.at(I) == u' ') {
            ++I;
        }
        const int Hour = ReadNumber(S, I, 2);
        if (Hour < 0 || !Expect(S, I, u':')) {
            return {};
        }
        const int Minute = ReadNumber(S, I, 2);
        if (Minute < 0) {
            return {};
        }
        int Second = 0;
        if (Expect(S, I, u':')) {
            Second = ReadNumber(S, I, 2);
            if (Second < 0) {
                return {};
            }
        }
        if (I != S.size() || !QTime::isValid(Hour, Minute, Second)) {
            return {};
        }
        Time = QTime(Hour, Minute, Second);
    }
    return QDateTime(Date, Time, Qt::UTC);
}

// The zone offset "+HHMM" or "-HHMM" in seconds east of UTC; nothing for any other text.
std::optional<int> ZoneOffset(QStringView Text)
{
    if (Text.size() != 5 || (Text.at(0) != u'+' && Text.at(0) != u'-')) {
        return std::nullopt;
    }
    qsizetype I = 1;
    const int Hours = ReadNumber(Text, I, 2);
    if (Hours < 0 || I != 3) {
        return std::nullopt;
    }
    const int Minutes = ReadNumber(Text, I, 2);
    if (Minutes < 0 || I != 5 || Hours > 23 || Minutes > 59) {
        return std::nullopt;
    }
    const int Seconds = (Hours * 60 + Minutes) * 60;
    return Text.at(0) == u'-' ? -Seconds : Seconds;
}

} // namespace

TDateTime RssDateToDateTime(const QString &S)
{
    // "Sat, 08 May 2010 12:34:56 +0400": the zone offset is the last five characters.
    const std::optional<int> Offset = ZoneOffset(QStringView(S).right(5));
    if (!Offset) {
        return 0;
    }
    // Drop the day name and the zone offset.
    QString Kept = Copy(S, 6, S.size() - 11);
    // " May " stands at positions 3 to 7; it becomes ".05.".
    const QString MonthPart = Copy(Kept, 3, 5);
    const QString Number =
        QStringLiteral(".%1.").arg(MonthByName(TrimBlanks(MonthPart)), 2, 10, QLatin1Char('0'));
    const qsizetype At = MonthPart.isEmpty() ? 0 : Pos(MonthPart, Kept);
    if (At > 0) {
        Kept.replace(At - 1, MonthPart.size(), Number);
    }
    const QDateTime WallClock = DayMonthYearToDateTime(Kept);
    if (!WallClock.isValid()) {
        return 0;
    }
    return DateTimeFromQt(WallClock.addSecs(-*Offset));
}
