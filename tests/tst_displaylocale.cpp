/*
 * Checks which locale names count as making no regional choice, and which locale DisplayLocale()
 * returns for a given process environment. The name test calls MakesNoRegionalChoice() directly,
 * while the environment test first writes the three variables and then asks for the locale.
 * Because that changes state shared by the whole process, the original values are saved once
 * before the first test and put back after every data row.
 */
#include "feed/DisplayLocale.h"

#include <QDate>
#include <QTest>

#include <array>

// The locale of the dates the pop-up shows: the user's regional formats, or the Russian
// ones where the locale of dates and times makes no regional choice.
class TestDisplayLocale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesWithoutAChoice_data();
    void namesWithoutAChoice();
    void choiceFromTheEnvironment_data();
    void choiceFromTheEnvironment();
    void initTestCase();
    void cleanup();

private:
    // Parallel to Variables, index by index. A null entry means the variable was unset, which
    // differs from a non-null empty value.
    std::array<QByteArray, 3> FSaved;
};

namespace {

// The order is shared with FSaved and with Values in the environment test, so reordering it means
// reordering the {all, time, lang} list too.
constexpr std::array<const char *, 3> Variables{"LC_ALL", "LC_TIME", "LANG"};

} // namespace

void TestDisplayLocale::namesWithoutAChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("noChoice");
    QTest::newRow("nothing") << QString() << true;
    QTest::newRow("C") << "C" << true;
    QTest::newRow("C.UTF-8") << "C.UTF-8" << true;
    QTest::newRow("C.utf8") << "C.utf8" << true;
    QTest::newRow("C with a modifier") << "C@euro" << true;
    QTest::newRow("POSIX") << "POSIX" << true;
    QTest::newRow("en_US.UTF-8") << "en_US.UTF-8" << false;
    QTest::newRow("ru_RU.UTF-8") << "ru_RU.UTF-8" << false;
    QTest::newRow("a language alone") << "de" << false;
    // This row and the Catalan one rule out a bare prefix match on the letter C, whatever its
    // case.
    QTest::newRow("a language that begins with C") << "cs_CZ.UTF-8" << false;
    QTest::newRow("Catalan") << "ca_ES@valencia" << false;
}

void TestDisplayLocale::namesWithoutAChoice()
{
    QFETCH(QString, name);
    QFETCH(bool, noChoice);
    QCOMPARE(MakesNoRegionalChoice(name), noChoice);
}

// LC_ALL beats LC_TIME beats LANG, and an empty variable counts as unset, as in the C
// library.
void TestDisplayLocale::choiceFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("all");
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<bool>("russian");
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << true;
    QTest::newRow("LANG=C.UTF-8") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << true;
    QTest::newRow("LANG=POSIX") << QByteArray() << QByteArray() << QByteArray("POSIX") << true;
    QTest::newRow("LANG=en_US.UTF-8")
        << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << false;
    QTest::newRow("LC_TIME chooses over LANG=C")
        << QByteArray() << QByteArray("en_US.UTF-8") << QByteArray("C.UTF-8") << false;
    // The first variable that is set decides alone: C in LC_TIME gives the Russian formats, and
    // the German LANG is not a fallback.
    QTest::newRow("LC_TIME=C over a chosen LANG")
        << QByteArray() << QByteArray("C") << QByteArray("de_DE.UTF-8") << true;
    QTest::newRow("LC_ALL=C over everything")
        << QByteArray("C.UTF-8") << QByteArray("en_US.UTF-8") << QByteArray("en_US.UTF-8") << true;
    // QByteArray("") is empty but not null, so the test passes it to qputenv instead of unsetting
    // the variable.
    QTest::newRow("an empty LC_ALL counts as unset")
        << QByteArray("") << QByteArray() << QByteArray("en_GB.UTF-8") << false;
}

void TestDisplayLocale::choiceFromTheEnvironment()
{
    QFETCH(QByteArray, all);
    QFETCH(QByteArray, time);
    QFETCH(QByteArray, lang);
    QFETCH(bool, russian);
    const std::array<QByteArray, 3> Values{all, time, lang};
    for (std::size_t I = 0; I < Variables.size(); ++I) {
        if (Values[I].isNull())
            qunsetenv(Variables[I]);
        else
            qputenv(Variables[I], Values[I]);
    }

    const QLocale Shown = DisplayLocale();
    if (russian) {
        QCOMPARE(Shown, QLocale(QLocale::Russian, QLocale::Russia));
        // 8 May tells day from month, and the expected text also pins the leading zeros and
        // four-digit year.
        QCOMPARE(Shown.toString(QDate(2010, 5, 8), QLocale::ShortFormat),
                 QStringLiteral("08.05.2010"));
    } else {
        // The user's own formats: those of the process's locale, as Qt reads it.
        QCOMPARE(Shown, QLocale());
    }
}

void TestDisplayLocale::initTestCase()
{
    for (std::size_t I = 0; I < Variables.size(); ++I)
        FSaved[I] = qEnvironmentVariableIsSet(Variables[I]) ? qgetenv(Variables[I]) : QByteArray();
}

// A failed QCOMPARE returns from the test early, so restoring at the end of the test body would be
// skipped; QtTest still calls this.
void TestDisplayLocale::cleanup()
{
    for (std::size_t I = 0; I < Variables.size(); ++I) {
        if (FSaved[I].isNull())
            qunsetenv(Variables[I]);
        else
            qputenv(Variables[I], FSaved[I]);
    }
}

QTEST_APPLESS_MAIN(TestDisplayLocale)
#include "tst_displaylocale.moc"
