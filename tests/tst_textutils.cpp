/*
 * Runs table-driven checks on the feed's text and date helpers: tag removal, list lookup, month
 * names, RSS dates and counted string positions. Qt Test calls a test's data function first, then
 * runs the test once per row, and the body fetches the columns by name. Expected values sit in the
 * rows, so a new case usually needs only a new row. Date checks go through a day count held as a
 * floating-point number and are compared as moments in UTC.
 */
#include "feed/DateTime.h"
#include "feed/FeedText.h"
#include "feed/TextPos.h"

#include <QLocale>
#include <QTest>

// Qt Test finds the private slots through the meta-object and pairs a test with its table by name:
// the table is the test's name plus "_data". Rename both together, or the test loses its rows. A
// slot without a table runs once.
class TestTextUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stripTags_data();
    void stripTags();
    void indexOfText_data();
    void indexOfText();
    void monthByName_data();
    void monthByName();
    void rssDate_data();
    void rssDate();
    void rssDateIgnoresTheUsersDateOrder();
    void dateTimeValues_data();
    void dateTimeValues();
    void positionsStayInsideTheText_data();
    void positionsStayInsideTheText();
};

void TestTextUtils::stripTags_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bold tag") << "a<b>c</b>d"
                              << "acd";
    QTest::newRow("no tag") << "plain text"
                            << "plain text";
    QTest::newRow("blanks and line breaks kept") << "  <p> x </p>\r\n"
                                                 << "   x \r\n";
    QTest::newRow("tag with attributes") << "<a href=\"x?category_id=5\">Web</a>"
                                         << "Web";
    QTest::newRow("lone < is text") << "price < 100"
                                    << "price < 100";
    // A tag starts at "<", so a ">" met before one is ordinary text and stays.
    QTest::newRow("> before the first <") << "a > b <i>c</i>"
                                          << "a > b c";
    QTest::newRow("unclosed tag at the end") << "x<br />y <b"
                                             << "xy <b";
    // The tag runs from the first "<" to the next ">", with no nesting: "<a<b>" goes as one piece
    // and "c>" is left.
    QTest::newRow("< inside a tag") << "<a<b>c>"
                                    << "c>";
    QTest::newRow("only tags") << "<br /><hr>"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTextUtils::stripTags()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The text is changed in place, so the fetched input also holds the result.
    StripTags(input);
    QCOMPARE(input, expected);
}

void TestTextUtils::indexOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("expected");
    const QStringList Keys = {"category_id=5", "CATEGORY_ID=7"};
    // The result is a zero-based index, or -1 when nothing matches. Here the second key differs
    // only in case, which gives 1.
    QTest::newRow("case ignored") << "category_id=7" << Keys << false << 1;
    QTest::newRow("first match wins") << "a" << QStringList{"A", "a"} << false << 0;
    QTest::newRow("case sensitive") << "a" << QStringList{"A", "a"} << true << 1;
    // Ignoring case has to work beyond ASCII. The literals reach QString as UTF-8, so this source
    // must stay saved in that encoding.
    QTest::newRow("cyrillic case ignored")
        << "веб-дизайн" << QStringList{"ВЕБ-ДИЗАЙН"} << false << 0;
    QTest::newRow("not found") << "category_id=9" << Keys << false << -1;
    QTest::newRow("empty array") << "category_id=7" << QStringList{} << false << -1;
    // An empty text is looked up like any other: it does not match "x" at 0 but equals the empty
    // entry at 1.
    QTest::newRow("empty text matches empty") << "" << QStringList{"x", ""} << false << 1;
}

void TestTextUtils::indexOfText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, values);
    QFETCH(bool, caseSensitive);
    QFETCH(int, expected);
    QCOMPARE(IndexOfText(text, values, caseSensitive), expected);
}

// Months count from 1, and 0 means the name is unknown. Case is ignored, but blanks are not
// trimmed, so "May " gives 0.
void TestTextUtils::monthByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    QTest::newRow("lower case") << "may" << 5;
    QTest::newRow("upper case") << "JAN" << 1;
    QTest::newRow("mixed case") << "Dec" << 12;
    QTest::newRow("other language") << "Mai" << 0;
    QTest::newRow("with blank") << "May " << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestTextUtils::monthByName()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    QCOMPARE(int(MonthByName(name)), expected);
}

void TestTextUtils::rssDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // A default-constructed QDateTime is invalid; rows use it to mark text that must be rejected.
    const QDateTime None;
    const auto Utc = [](int Year, int Month, int Day, int Hour, int Minute, int Second = 0) {
        return QDateTime(QDate(Year, Month, Day), QTime(Hour, Minute, Second), Qt::UTC);
    };
    // The moment in UTC: the time less its zone offset.
    QTest::newRow("feed form") << "Sat, 08 May 2010 12:34:56 +0400" << Utc(2010, 5, 8, 8, 34, 56);
    // A zone west of UTC is added back: 23:59:59 plus 8 hours is 07:59:59 on the next day, which
    // here also changes month and year.
    QTest::newRow("west of UTC, into the next year")
        << "Mon, 31 Dec 2012 23:59:59 -0800" << Utc(2013, 1, 1, 7, 59, 59);
    QTest::newRow("midnight, into the day before")
        << "Tue, 01 Jan 2019 00:00:00 +0300" << Utc(2018, 12, 31, 21, 0);
    QTest::newRow("UTC") << "Sat, 08 May 2010 12:34:56 +0000" << Utc(2010, 5, 8, 12, 34, 56);
    QTest::newRow("minus zero") << "Sat, 08 May 2010 12:34:56 -0000" << Utc(2010, 5, 8, 12, 34, 56);
    QTest::newRow("half-hour zone")
        << "Sat, 08 May 2010 12:34:56 +0530" << Utc(2010, 5, 8, 7, 4, 56);
    // 12:34:56 plus 23:59 is 36:33:56, which is 12:33:56 on the following day.
    QTest::newRow("largest offset")
        << "Sat, 08 May 2010 12:34:56 -2359" << Utc(2010, 5, 9, 12, 33, 56);
    QTest::newRow("lower-case month")
        << "Sat, 08 may 2010 12:34:56 +0400" << Utc(2010, 5, 8, 8, 34, 56);
    QTest::newRow("offset with letters") << "Sat, 08 May 2010 12:34:56 +04AB" << None;
    // This zone has five characters, just like "+0400", so only a check of the sign itself can
    // reject it.
    QTest::newRow("offset without a sign") << "Sat, 08 May 2010 12:34:56 04000" << None;
    // Offset hours stop at 23 and minutes at 59; this row and the next go one past each limit.
    QTest::newRow("offset of a day") << "Sat, 08 May 2010 12:34:56 +2400" << None;
    QTest::newRow("offset of 60 minutes") << "Sat, 08 May 2010 12:34:56 +0360" << None;
    QTest::newRow("zone as three letters") << "Sat, 08 May 2010 12:34:56 GMT" << None;
    QTest::newRow("one-digit day") << "Sat, 8 May 2010 12:34:56 +0400" << None;
    QTest::newRow("unknown month") << "Sat, 08 Mai 2010 12:34:56 +0400" << None;
    QTest::newRow("no such day") << "Sat, 31 Feb 2010 12:34:56 +0400" << None;
    QTest::newRow("no such hour") << "Sat, 08 May 2010 25:34:56 +0400" << None;
    QTest::newRow("empty") << "" << None;
    QTest::newRow("shorter than its parts") << "Sat, 08" << None;
    // This text is exactly as long as a valid date, 31 characters, so a length check alone would
    // let it through.
    QTest::newRow("words") << "yesterday, around noon, I think" << None;
}

void TestTextUtils::rssDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const TDateTime Value = RssDateToDateTime(text);
    if (!expected.isValid()) {
        // Rejected text yields 0.0, the same value as midnight on 30 December 1899, so that moment
        // cannot be told apart from a failure.
        QCOMPARE(Value, 0.0);
    } else {
        QCOMPARE(DateTimeToQt(Value), expected);
    }
}

void TestTextUtils::rssDateIgnoresTheUsersDateOrder()
{
    // A month-first locale must neither swap day and month nor reject days above 12.
    const QLocale Saved;
    // The default locale is shared by the whole process, so it is put back before the comparisons:
    // a failing QCOMPARE returns at once and would leave later tests with this locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const TDateTime Value = RssDateToDateTime(QStringLiteral("Thu, 13 May 2010 09:05:00 +0400"));
    // 4 June stays a valid date when swapped to 6 April, so only the compared value reveals a
    // swap; day 13 above could not be a month at all.
    const TDateTime Early = RssDateToDateTime(QStringLiteral("Fri, 04 Jun 2010 09:05:00 +0400"));
    QLocale::setDefault(Saved);
    QCOMPARE(DateTimeToQt(Value), QDateTime(QDate(2010, 5, 13), QTime(5, 5), Qt::UTC));
    QCOMPARE(DateTimeToQt(Early), QDateTime(QDate(2010, 6, 4), QTime(5, 5), Qt::UTC));
}

void TestTextUtils::dateTimeValues_data()
{
    QTest::addColumn<QDateTime>("qt");
    QTest::addColumn<double>("days");
    // Days in UTC.
    QTest::newRow("no date") << QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC) << 0.0;
    QTest::newRow("noon") << QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::UTC) << 1.5;
    QTest::newRow("feed example") << QDateTime(QDate(2010, 5, 8), QTime(12, 34, 56), Qt::UTC)
                                  << 40306.0 + (12 * 3600 + 34 * 60 + 56) / 86400.0;
    QTest::newRow("last second of a day")
        << QDateTime(QDate(2026, 12, 22), QTime(23, 59, 59), Qt::UTC) << 46378.0 + 86399 / 86400.0;
    // Any other date-time counts as the moment it stands for.
    QTest::newRow("three hours east of UTC")
        << QDateTime(QDate(2010, 5, 8), QTime(12, 34, 56), Qt::OffsetFromUTC, 3 * 3600)
        << 40306.0 + (9 * 3600 + 34 * 60 + 56) / 86400.0;
}

void TestTextUtils::dateTimeValues()
{
    QFETCH(QDateTime, qt);
    QFETCH(double, days);
    QCOMPARE(DateTimeFromQt(qt), days);
    // QDateTime equality compares moments, not zones, so the row three hours east also passes when
    // the result comes back in UTC. It is exact to the millisecond, so the conversion must absorb
    // the rounding of the day fraction.
    QCOMPARE(DateTimeToQt(days), qt);
}

void TestTextUtils::positionsStayInsideTheText_data()
{
    QTest::addColumn<qsizetype>("pos");
    // Row values must have exactly the column's type, hence the qsizetype casts; a plain int would
    // stop the test with an assertion.
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("afterDelete");
    // Positions count from 1 in "abcdef".
    QTest::newRow("inside") << qsizetype(2) << qsizetype(3) << "bcd"
                            << "aef";
    // Copy and Delete differ here: copying from 0 yields the first two characters, while deleting
    // from 0 leaves the text alone.
    QTest::newRow("position 0 starts at the first") << qsizetype(0) << qsizetype(2) << "ab"
                                                    << "abcdef";
    QTest::newRow("negative count") << qsizetype(3) << qsizetype(-4) << ""
                                    << "abcdef";
    QTest::newRow("past the end") << qsizetype(9) << qsizetype(2) << ""
                                  << "abcdef";
    // A count beyond the end is cut to what remains, here "ef".
    QTest::newRow("count past the end") << qsizetype(5) << qsizetype(100) << "ef"
                                        << "abcd";
}

void TestTextUtils::positionsStayInsideTheText()
{
    QFETCH(qsizetype, pos);
    QFETCH(qsizetype, count);
    QFETCH(QString, copied);
    QFETCH(QString, afterDelete);
    QString S = QStringLiteral("abcdef");
    QCOMPARE(Copy(S, pos, count), copied);
    // Delete changes S itself, so Copy has to be checked first, on the full text.
    Delete(S, pos, count);
    QCOMPARE(S, afterDelete);
    // Pos also counts from 1 and returns 0 for no match. The optional third argument is where the
    // search starts: from 4 it skips the match at 3 and finds the one at 5, and 7 lies past the
    // six characters.
    QCOMPARE(Pos(QStringLiteral("cd"), QStringLiteral("abcdcd")), qsizetype(3));
    QCOMPARE(Pos(QStringLiteral("cd"), QStringLiteral("abcdcd"), 4), qsizetype(5));
    QCOMPARE(Pos(QStringLiteral("cd"), QStringLiteral("abcdcd"), 7), qsizetype(0));
    QCOMPARE(Pos(QStringLiteral("x"), QStringLiteral("abc"), 0), qsizetype(0));
}

// Creates a main function with a QCoreApplication, so no display is needed. The moc include after
// it is required because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestTextUtils)
#include "tst_textutils.moc"
