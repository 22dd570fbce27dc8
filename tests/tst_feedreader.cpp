/*
 * Tests how TFeedReader turns an RSS feed into project records and decides which of them are new.
 * Small helpers write feeds as text; most tests pass them to ReadFeedData with a list and a
 * filter, then compare the returned count, the list and LastPublished. The reader remembers past
 * projects between calls, so the order of readings inside a test is part of what is tested. The
 * watched flags, the words and budget filter and the clock reach the reader through callbacks,
 * which lets a test change them between two readings. Broken or oversized XML has to end in an
 * EError.
 */
#include "base/Error.h"
#include "feed/FeedReader.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

namespace {

// The four texts of one feed item before XML escaping. Feed escapes the first two and the
// description but inserts PubDate as it stands, so a date given here must hold no markup
// characters.
struct TItem
{
    QString Title;
    QString Link;
    QString PubDate;
    // HTML, not plain text. Feed escapes it, so the XML parser hands the same HTML back as the
    // text of the element, and an entity written here still is an entity when the reader cuts the
    // text up.
    QString Description;
};

// Works on its own copy, because replace edits the string in place. The ampersand has to go first:
// done last, it would escape the ampersands of the entities just written, and a less-than sign
// would reach the reader as entity text. Quotes can stay, since the result is used as element
// content and not inside an attribute.
QString Escaped(QString S)
{
    return S.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

// A feed in the exchange's layout: ten header children of "channel", then the items as given
// (newest first).
QByteArray Feed(const QList<TItem> &Items, int Headers = 10)
{
    QString Xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">"
                                 "<channel>\n");
    // The reader passes over the first ten children of the channel by position. With 9 headers the
    // first item becomes the tenth child and is lost as a header, which headerNodes relies on. The
    // line break after each child is white space and does not count.
    for (int I = 0; I < Headers; ++I) {
        Xml += QStringLiteral("<h%1>header</h%1>\n").arg(I);
    }
    for (const TItem &Item : Items) {
        // One arg call with four texts fills the markers in a single pass. Chained calls would
        // take a "%1" that happens to be inside a title for a marker and replace it too.
        Xml += QStringLiteral("<item><title>%1</title><link>%2</link><description>%3</description>"
                              "<pubDate>%4</pubDate></item>\n")
                   .arg(Escaped(Item.Title), Escaped(Item.Link), Escaped(Item.Description),
                        Item.PubDate);
    }
    Xml += QStringLiteral("</channel></rss>\n");
    return Xml.toUtf8();
}

// Builds the HTML the reader cuts into category, budget and text. The order of Ids matters: the
// first link is the main category, a following one the sub category. An empty list leaves the
// label without a link, so the item has no category key.
QString Description(const QStringList &Ids, const QString &Budget = QStringLiteral("100 руб."),
                    const QString &Text = QStringLiteral("Текст"))
{
    QStringList Links;
    for (const QString &Id : Ids) {
        Links << QStringLiteral("<a href=\"https://x.example/projects/?category_id=%1\">Кат %1</a>")
                     .arg(Id);
    }
    return QStringLiteral("Категория: %1<br />Бюджет: <b>%2</b><br />%3")
        .arg(Links.join(QStringLiteral(" / ")), Budget, Text);
}

// Time is local time at +0400, so "12:00:00" means 08:00 UTC, one hour before the moment init
// sets. Number goes into both title and link, which keeps items apart and lets Links tell which
// ones were added. The default id is that of the watched category.
TItem Item(int Number, const QString &Time, const QStringList &Ids = {QStringLiteral("5")})
{
    return {QStringLiteral("Проект %1").arg(Number),
            QStringLiteral("https://x.example/projects/%1/").arg(Number),
            QStringLiteral("Sat, 08 May 2010 %1 +0400").arg(Time), Description(Ids)};
}

// An item of the watched category 5 with its own publication date.
TItem Dated(int Number, const QString &PubDate)
{
    // Any time does here, as the date is replaced in the next step.
    TItem Result = Item(Number, QStringLiteral("12:00:00"));
    Result.PubDate = PubDate;
    return Result;
}

// One reading: its moment (UTC), the feed (newest first) and the numbers of the projects it
// adds, newest first.
struct TPoll
{
    QDateTime Now;
    QList<TItem> Items;
    // Compared with the result of Links as a whole, so the order counts as well as the members.
    QStringList Added;
};

// A moment in May 2010, the month in which Item dates its projects. Giving it in UTC keeps the
// tests independent of the time zone of the machine.
QDateTime Utc(int Day, int Hour, int Minute = 0)
{
    return QDateTime(QDate(2010, 5, Day), QTime(Hour, Minute), Qt::UTC);
}

// Reduces a project list to the item numbers, in list order, so that one comparison checks which
// projects were added and where they stand.
QStringList Links(const TProjectList &Projects)
{
    QStringList Result;
    for (int I = 0; I < Projects.Count(); ++I) {
        Result << Projects.At(I).Link.section(u'/', -2, -2);
    }
    return Result;
}

} // namespace

// Lets a test data column hold a list of polls, since QTest passes column values through the
// metatype system. The macro has to stand outside any namespace, while the unnamed namespace still
// makes TPoll visible here.
Q_DECLARE_METATYPE(QList<TPoll>)

class TestFeedReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this slot by its name before each test function and before each of its data
    // rows. A slot ending in _data is not a test but fills the rows for the slot of the same name
    // without the ending.
    void init();
    void readsTheExchangesFeed_data();
    void readsTheExchangesFeed();
    void categoryTest_data();
    void categoryTest();
    void watchedFlagsAreReadAtTheMomentOfReading();
    void projectFilter_data();
    void projectFilter();
    void projectFilterIsReadAtTheMomentOfReading();
    void wordSearchAgreesWithPlainSearch();
    void longWordsAndTextsAreSearchedInLinearTime();
    void projectIsAddedOnce();
    void projectsOfTheSameSecondAreAllNew();
    void olderProjectsAreSkipped();
    void newProjectDetection_data();
    void newProjectDetection();
    void lastPublishedStaysWithinADayOfTheReading_data();
    void lastPublishedStaysWithinADayOfTheReading();
    void skippedCategoryDoesNotAdvanceTheDate();
    void headerNodes_data();
    void headerNodes();
    void datesThatDoNotConvertAreNeverAccepted();
    void missingMarkers_data();
    void missingMarkers();
    void unreadableFeeds_data();
    void unreadableFeeds();
    void errorTellsLineAndItsStart();
    void projectsBeforeAnErrorStay();
    void entityBombFailsQuickly();
    void externalEntitiesAreNeverLoaded_data();
    void externalEntitiesAreNeverLoaded();

private:
    // Category 0 has the id 5, category 1 the id 7; only the first is watched. The words and
    // budget filter is empty unless a test sets it.
    TCategoryFilter FFilter;
    QList<bool> FWatched;
    TProjectFilterSettings FProjectFilter;
    // Carries the date of the last project and the memory of projects already seen from one
    // reading to the next. Replacing it, as init does, forgets both.
    TFeedReader FReader;
    TProjectList FProjects;
    // The moment of each reading, in milliseconds since 1970.
    qint64 FNow = 0;
};

// Gives each row a fresh reader and an empty list; without this a project accepted in one row
// would count as already seen in the next.
void TestFeedReader::init()
{
    FWatched = {true, false};
    FFilter.Keys = QStringList{QStringLiteral("category_id=5"), QStringLiteral("category_id=7")};
    // The callbacks capture this and look the value up when called. Capturing copies would freeze
    // the settings at their initial state, and the tests that change a flag or a word between two
    // readings would fail.
    FFilter.Watched = [this](int I) { return FWatched.at(I); };
    FProjectFilter = TProjectFilterSettings();
    FFilter.ProjectFilter = [this] { return FProjectFilter; };
    FNow = Utc(8, 9).toMSecsSinceEpoch();
    // The clock is a callback too, so a test moves time by assigning FNow and never depends on the
    // real date. 09:00 UTC is one hour after the usual item time of 12:00 at +0400.
    FReader = TFeedReader([this] { return FNow; });
    FProjects = TProjectList();
}

// Both fixtures have to give the same projects, whichever encoding the file uses, because the test
// compares them with one set of expected values.
void TestFeedReader::readsTheExchangesFeed_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("windows-1251") << "feed_cp1251.xml";
    QTest::newRow("UTF-8") << "feed_utf8.xml";
}

void TestFeedReader::readsTheExchangesFeed()
{
    QFETCH(QString, file);
    QCOMPARE(FReader.ReadFeed(TN_FIXTURES "/" + file, FProjects, FFilter), 2);
    QCOMPARE(FProjects.Count(), 2);

    // The newest project is at index 0 although items are read oldest first: later ones go in
    // ahead of earlier ones.
    const TProjectInfo &Newest = FProjects.At(0);
    QCOMPARE(Newest.Title, "Сайт для \"Ромашки\" & Co");
    QCOMPARE(Newest.Link, "https://www.tarvolink.example/projects/104/");
    QCOMPARE(Newest.Category, "Категория: Дизайн / Сайты \"под ключ\"");
    QCOMPARE(Newest.CategoryKey, "category_id=7");
    // The budget keeps its quotes as they came.
    QCOMPARE(Newest.Budget, "Бюджет: 15 000 руб. &quot;нал&quot;");
    QCOMPARE(Newest.Description, "Нужен сайт \"визитка\".Срок: неделя.");
    // 12:40 at +0400.
    QCOMPARE(DateTimeToQt(Newest.Published), QDateTime(QDate(2010, 5, 8), QTime(8, 40), Qt::UTC));
    QVERIFY(!Newest.Viewed);

    const TProjectInfo &Oldest = FProjects.At(1);
    QCOMPARE(Oldest.Title, "Доработка магазина");
    QCOMPARE(Oldest.Category, "Категория: Сайты");
    QCOMPARE(Oldest.Budget, "Бюджет: 5 000 руб.");
    QCOMPARE(Oldest.Description, "Поправить корзину.");
    // Dates are compared as moments, so the last date is that of the newest accepted project,
    // 08:40 UTC here, and not the time of the reading.
    QCOMPARE(FReader.LastPublished(), Newest.Published);
}

// The rows pin down the rule for several categories: the first one must be in the key list, and
// then one watched category among those given is enough. Ids 5 and 7 are known and 5 is watched.
void TestFeedReader::categoryTest_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("watched") << QStringList{"5"} << true;
    QTest::newRow("not watched") << QStringList{"7"} << false;
    QTest::newRow("sub category watched") << QStringList{"7", "5"} << true;
    QTest::newRow("main watched, sub not") << QStringList{"5", "7"} << true;
    // Rejected although 5 is watched, because the first category is unknown. The next row has the
    // same two ids the other way round and is accepted.
    QTest::newRow("main not in the list") << QStringList{"99", "5"} << false;
    QTest::newRow("sub not in the list") << QStringList{"5", "99"} << true;
    // "category_id=5" is the beginning of "category_id=55", so a plain search for the key would
    // wrongly accept this item.
    QTest::newRow("prefix of an id is another id") << QStringList{"55"} << false;
    QTest::newRow("no link") << QStringList{} << false;
}

void TestFeedReader::categoryTest()
{
    QFETCH(QStringList, ids);
    QFETCH(bool, accepted);
    const QByteArray Data = Feed({Item(1, QStringLiteral("12:00:00"), ids)});
    QCOMPARE(FReader.ReadFeedData(Data, FProjects, FFilter), accepted ? 1 : 0);
}

// The same bytes are read twice. The second reading can add the project because an item refused
// for its category is not remembered as seen.
void TestFeedReader::watchedFlagsAreReadAtTheMomentOfReading()
{
    const QByteArray Data = Feed({Item(1, QStringLiteral("12:00:00"), {QStringLiteral("7")})});
    QCOMPARE(FReader.ReadFeedData(Data, FProjects, FFilter), 0);
    FWatched[1] = true;
    QCOMPARE(FReader.ReadFeedData(Data, FProjects, FFilter), 1);
}

// The rows fall into two groups: Row varies the words and leaves the budget limits off, Budgeted
// varies the budget and leaves the words empty. That way a failing row points to one half of the
// filter.
void TestFeedReader::projectFilter_data()
{
    QTest::addColumn<QString>("include");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<int>("minBudget");
    QTest::addColumn<bool>("hideNoBudget");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("budget");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    const QString Title = QStringLiteral("Доработка сайта");
    const QString Budget = QStringLiteral("14 000 руб.");
    const QString Text = QStringLiteral("Нужно поправить вёрстку и перенести сайт на Битрикс.");
    const auto Row = [&](const char *Name, const QString &Include, const QString &Exclude,
                         bool Accepted) {
        QTest::newRow(Name) << Include << Exclude << 0 << false << Title << Budget << Text
                            << Accepted;
    };
    const auto Budgeted = [&](const char *Name, int Min, bool Hide, const QString &Given,
                              bool Accepted) {
        QTest::newRow(Name) << QString() << QString() << Min << Hide << Title << Given << Text
                            << Accepted;
    };

    Row("empty filter", {}, {}, true);
    Row("included word in the title", QStringLiteral("сайта"), {}, true);
    Row("included word in the text", QStringLiteral("битрикс"), {}, true);
    Row("no included word", QStringLiteral("wordpress"), {}, false);
    Row("one of several included words", QStringLiteral("laravel, django, вёрстку, qt"), {}, true);
    Row("letter case", QStringLiteral("БИТРИКС"), {}, true);
    Row("ё in the text, е in the word", QStringLiteral("верстку"), {}, true);
    Row("Ё in the word", QStringLiteral("ВЁРСТКУ"), {}, true);
    Row("phrase", QStringLiteral("перенести сайт"), {}, true);
    // Outer blanks of an entry are trimmed, but inner ones have to match exactly: two blanks in
    // the entry do not find the single blank in the text.
    Row("phrase with other blanks", QStringLiteral("перенести  сайт"), {}, false);
    // The title ends in the first word and the text begins with the second, so this would match if
    // the two were joined before the search. They are searched separately.
    Row("phrase across title and text", QStringLiteral("сайта нужно"), {}, false);
    Row("entries trimmed", QStringLiteral("  wordpress ,   битрикс   ,"), {}, true);
    Row("only empty entries", QStringLiteral(" , ,,"), {}, true);
    Row("category is not searched", QStringLiteral("Кат 5"), {}, false);
    Row("budget is not searched", QStringLiteral("руб"), {}, false);
    Row("excluded word in the title", {}, QStringLiteral("доработка"), false);
    Row("excluded word in the text", {}, QStringLiteral("wordpress, битрикс"), false);
    Row("no excluded word", {}, QStringLiteral("wordpress, joomla"), true);
    Row("excluded wins over included", QStringLiteral("сайт"), QStringLiteral("БИТРИКС"), false);
    Row("excluded empty entries", {}, QStringLiteral(", ,"), true);
    Row("excluded and included entry", QStringLiteral("сайт"), QStringLiteral("сайт"), false);
    // The included word is split by a bold tag and is found only once the tags are gone, while the
    // excluded word occurs only inside a tag. The row therefore fails both ways if the raw HTML is
    // searched.
    QTest::newRow("text as displayed: tags dropped")
        << QStringLiteral("wordpress") << QStringLiteral("href") << 0 << false << Title << Budget
        << QStringLiteral("Тема на <b>Word</b>Press, <a href=\"https://x.example/\">пример</a>")
        << true;
    // The entity is turned into a quote before the search, so the entry is typed as a user sees
    // the text.
    QTest::newRow("text as displayed: quotes")
        << QStringLiteral("\"под ключ\"") << QString() << 0 << false << Title << Budget
        << QStringLiteral("Сайт &quot;под ключ&quot;") << true;

    Budgeted("budget with a blank, equal", 14000, false, QStringLiteral("14 000 руб."), true);
    Budgeted("budget with a blank, lower", 14001, false, QStringLiteral("14 000 руб."), false);
    // Taken with the next row this fixes the amount from both sides: it is at least 14000 and
    // below 15000. Stopping at the special blank would give 14 and fail here.
    Budgeted("non-breaking space", 14000, false, QStringLiteral("14\u00A0000 руб."), true);
    Budgeted("non-breaking space, lower", 15000, false, QStringLiteral("14\u00A0000 руб."), false);
    Budgeted("narrow non-breaking space", 1000000, false, QStringLiteral("1\u202F500\u202F000"),
             true);
    Budgeted("no blank", 10000, false, QStringLiteral("9999 руб."), false);
    // Counts as 5000, below the minimum of 10000, even though the second number would be enough.
    Budgeted("first number counts", 10000, false, QStringLiteral("от 5 000 до 20 000 руб."), false);
    Budgeted("number ends before the word", 10000, false, QStringLiteral("10 000 руб. за 2 дня"),
             true);
    // Counts as 1000 and misses 1001. Running the digits together across the comma would give
    // 100050 and let it through.
    Budgeted("decimals dropped", 1001, false, QStringLiteral("1 000,50 руб."), false);
    // More digits than a 64-bit number can hold must count as a very large amount and not wrap
    // round to a small or negative one.
    Budgeted("huge number", 100000000, false, QStringLiteral("99999999999999999999999999 руб."),
             true);
    // A minimum alone does not reject a budget without digits; that is the job of the separate
    // flag, which works even when the minimum is 0, as the rows below show.
    Budgeted("no digits, box off", 10000, false, QStringLiteral("по договорённости"), true);
    Budgeted("no digits, box on", 10000, true, QStringLiteral("по договорённости"), false);
    Budgeted("no digits, box on, no minimum", 0, true, QStringLiteral("по договорённости"), false);
    Budgeted("digits, box on, no minimum", 0, true, QStringLiteral("500 руб."), true);
    Budgeted("empty budget, box on", 0, true, QString(), false);
    Budgeted("no minimum", 0, false, QStringLiteral("1 руб."), true);
}

void TestFeedReader::projectFilter()
{
    QFETCH(QString, include);
    QFETCH(QString, exclude);
    QFETCH(int, minBudget);
    QFETCH(bool, hideNoBudget);
    QFETCH(QString, title);
    QFETCH(QString, budget);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // The order is included words, excluded words, minimum budget and the flag that hides projects
    // without a budget. The category is the watched one, so the outcome depends on this filter
    // alone.
    FProjectFilter = {include, exclude, minBudget, hideNoBudget};
    TItem One = Item(1, QStringLiteral("12:00:00"));
    One.Title = title;
    One.Description = Description({QStringLiteral("5")}, budget, text);
    QCOMPARE(FReader.ReadFeedData(Feed({One}), FProjects, FFilter), accepted ? 1 : 0);
    // A project the filter drops does not advance the date of the last project.
    QCOMPARE(FReader.LastPublished() > 0, accepted);
}

// The order of the three steps matters. Project 1 of 12:00 is let in first, and project 2 of 12:10
// is still newer than the last date when the filter opens for it. Let in the other way round,
// project 1 would be too old to count as new.
void TestFeedReader::projectFilterIsReadAtTheMomentOfReading()
{
    const QByteArray Data =
        Feed({Item(2, QStringLiteral("12:10:00")), Item(1, QStringLiteral("12:00:00"))});
    FProjectFilter.Exclude = QStringLiteral("проект");
    QCOMPARE(FReader.ReadFeedData(Data, FProjects, FFilter), 0);
    FProjectFilter.Exclude = QStringLiteral("проект 2");
    QCOMPARE(FReader.ReadFeedData(Data, FProjects, FFilter), 1);
    FProjectFilter.Exclude.clear();
    QCOMPARE(FReader.ReadFeedData(Data, FProjects, FFilter), 1);
    QCOMPARE(Links(FProjects), (QStringList{"2", "1"}));
}

// Compares the filter with a simple model over 3000 random cases. The letters are chosen to hit
// the folding rules: both cases, both forms of ё, a blank for trimming, and a character that takes
// two UTF-16 units.
void TestFeedReader::wordSearchAgreesWithPlainSearch()
{
    // Words and texts of a few letters, so that words overlap, nest and repeat, checked
    // against a plain search of the case-folded texts.
    const QStringList Letters = {
        QStringLiteral("а"), QStringLiteral("А"), QStringLiteral("б"),
        QStringLiteral("е"), QStringLiteral("ё"), QStringLiteral("Ё"),
        QStringLiteral("x"), QStringLiteral(" "), QStringLiteral("\U0001F600")};
    // The fixed seed gives the same cases on each run, so a failure can be repeated.
    QRandomGenerator Random(20100508);
    const auto Make = [&](int MaxLength) {
        QString S;
        // The bound itself is excluded, hence the added 1: Make(4) gives 0 to 4 letters. Empty
        // words are wanted, as they stand for empty entries between commas.
        for (int I = Random.bounded(MaxLength + 1); I > 0; --I) {
            S += Letters.at(Random.bounded(int(Letters.size())));
        }
        return S;
    };
    // Folding case first turns Ё into ё, so one replacement covers both forms.
    const auto Folded = [](const QString &S) {
        return S.toCaseFolded().replace(QStringLiteral("ё"), QStringLiteral("е"));
    };
    for (int Case = 0; Case < 3000; ++Case) {
        QStringList Include;
        QStringList Exclude;
        for (int I = Random.bounded(5); I > 0; --I) {
            Include << Make(4);
        }
        for (int I = Random.bounded(3); I > 0; --I) {
            Exclude << Make(3);
        }
        const QString Title = Make(8);
        const QString Text = Make(30);
        const auto Contains = [&](const QStringList &Words) {
            for (const QString &Word : Words) {
                const QString W = Folded(Word.trimmed());
                // The empty word has to be skipped, because contains finds an empty string in any
                // text and a blank excluded entry would then reject everything.
                if (!W.isEmpty() && (Folded(Title).contains(W) || Folded(Text).contains(W))) {
                    return true;
                }
            }
            return false;
        };
        const bool AnyInclude = std::any_of(Include.cbegin(), Include.cend(), [](const QString &W) {
            return !W.trimmed().isEmpty();
        });
        // An include list with nothing but blank entries sets no condition, which is not the same
        // as a list whose words are not found. An excluded word rejects the project whatever the
        // include list says.
        const bool Expected = (!AnyInclude || Contains(Include)) && !Contains(Exclude);
        // Joining with commas keeps the words apart, since no comma is among the letters.
        const TProjectFilter Filter({Include.join(u','), Exclude.join(u','), 0, false});
        QVERIFY2(Filter.Passes(Title, Text, {}) == Expected,
                 qPrintable(QStringLiteral("include [%1] exclude [%2] title [%3] text [%4]")
                                .arg(Include.join(u'|'), Exclude.join(u'|'), Title, Text)));
    }
}

// The include word is 100,000 letters a and a final b, and 20,000 short words are excluded. The
// three texts cover no match, a match at the very end, and an include match overruled by the last
// excluded word, so no shortcut at the start of the text can give the answers.
void TestFeedReader::longWordsAndTextsAreSearchedInLinearTime()
{
    // A plain search would compare the long word at almost every place of the long text.
    const QString Long = QString(100000, u'a');
    QStringList Many;
    // The end value 0x4E00 + 20000 still fits into 16 bits, so the counter cannot wrap and the
    // loop ends.
    for (char16_t C = 0x4E00; C < 0x4E00 + 20000; ++C) {
        Many << QStringLiteral("a") + QChar(C);
    }
    const TProjectFilter Filter({Long + u'b', Many.join(u','), 0, false});
    const QString Text = QString(1000000, u'a');
    QVERIFY(!Filter.Passes(Long, Text, {}));
    QVERIFY(Filter.Passes({}, Text + u'b', {}));
    // Character 0x4E00 + 19999 belongs to the last word of the exclude list. It follows an a, so
    // that word is found after two million letters.
    QVERIFY(!Filter.Passes({}, Text + u'b' + Text + QChar(0x4E00 + 19999), {}));
    // So is a budget of any length.
    QCOMPARE(BudgetAmount(QString(1000000, u'9')), std::numeric_limits<qint64>::max());
}

// Reading an unchanged feed again adds nothing, and a feed that grew by one item on top adds just
// that one. New projects go in front of those already listed.
void TestFeedReader::projectIsAddedOnce()
{
    const QByteArray First =
        Feed({Item(2, QStringLiteral("12:10:00")), Item(1, QStringLiteral("12:00:00"))});
    QCOMPARE(FReader.ReadFeedData(First, FProjects, FFilter), 2);
    QCOMPARE(FReader.ReadFeedData(First, FProjects, FFilter), 0);

    const QByteArray Later =
        Feed({Item(3, QStringLiteral("12:20:00")), Item(2, QStringLiteral("12:10:00")),
              Item(1, QStringLiteral("12:00:00"))});
    QCOMPARE(FReader.ReadFeedData(Later, FProjects, FFilter), 1);
    QCOMPARE(Links(FProjects), (QStringList{"3", "2", "1"}));
}

// A date equal to the last one does not decide whether a project is new; the reader also has to
// know which projects of that second it has seen. Comparing dates alone would either lose project
// 3 or add projects 1 and 2 again.
void TestFeedReader::projectsOfTheSameSecondAreAllNew()
{
    const QString Second = QStringLiteral("12:00:00");
    QCOMPARE(FReader.ReadFeedData(Feed({Item(2, Second), Item(1, Second)}), FProjects, FFilter), 2);
    QCOMPARE(Links(FProjects), (QStringList{"2", "1"}));
    // The same second again: only the project not seen before is new.
    QCOMPARE(FReader.ReadFeedData(Feed({Item(3, Second), Item(2, Second), Item(1, Second)}),
                                  FProjects, FFilter),
             1);
    QCOMPARE(Links(FProjects), (QStringList{"3", "2", "1"}));
    // A project that reappears after a newer one was accepted is not new.
    QCOMPARE(FReader.ReadFeedData(Feed({Item(4, QStringLiteral("12:00:01")), Item(1, Second)}),
                                  FProjects, FFilter),
             1);
    QCOMPARE(FReader.ReadFeedData(Feed({Item(1, Second)}), FProjects, FFilter), 0);
}

// One second before the last date is enough to be skipped, even though this project was never
// seen.
void TestFeedReader::olderProjectsAreSkipped()
{
    QCOMPARE(FReader.ReadFeedData(Feed({Item(2, QStringLiteral("12:10:00"))}), FProjects, FFilter),
             1);
    QCOMPARE(FReader.ReadFeedData(Feed({Item(1, QStringLiteral("12:09:59"))}), FProjects, FFilter),
             0);
}

// Each row is a series of readings by one reader, with the numbers expected from each. The rows
// cover time zones, dates far ahead of the clock, repeated items and a clock that jumps.
void TestFeedReader::newProjectDetection_data()
{
    QTest::addColumn<QList<TPoll>>("Polls");
    // The poll's moment is 09:00 UTC on 8 May 2010 unless a row says otherwise.
    const QString Far = QStringLiteral("Mon, 01 Jan 2035 12:00:00 +0000");
    const auto At = [](const char *Text) { return QString::fromLatin1(Text); };

    // 11:20 at +0300 is 08:20 UTC and 12:00 at +0400 is 08:00 UTC, so project 2 is the later one
    // although its written time is earlier. Comparing the texts would skip it.
    QTest::newRow("a later moment written with an earlier time further west")
        << QList<TPoll>{{Utc(8, 9), {Dated(1, At("Sat, 08 May 2010 12:00:00 +0400"))}, {"1"}},
                        {Utc(8, 9),
                         {Dated(2, At("Sat, 08 May 2010 11:20:00 +0300")),
                          Dated(1, At("Sat, 08 May 2010 12:00:00 +0400"))},
                         {"2"}}};
    // The reverse case: project 2 is of 08:00 UTC and project 1 of 08:20 UTC, so project 2 is too
    // old and nothing is added.
    QTest::newRow("an earlier moment written with a later time further east")
        << QList<TPoll>{{Utc(8, 9), {Dated(1, At("Sat, 08 May 2010 11:20:00 +0300"))}, {"1"}},
                        {Utc(8, 9),
                         {Dated(2, At("Sat, 08 May 2010 12:00:00 +0400")),
                          Dated(1, At("Sat, 08 May 2010 11:20:00 +0300"))},
                         {}}};
    QTest::newRow("one moment in two zones is one second")
        << QList<TPoll>{{Utc(8, 9),
                         {Dated(2, At("Sat, 08 May 2010 11:00:00 +0300")),
                          Dated(1, At("Sat, 08 May 2010 12:00:00 +0400"))},
                         {"2", "1"}},
                        {Utc(8, 9),
                         {Dated(2, At("Sat, 08 May 2010 11:00:00 +0300")),
                          Dated(1, At("Sat, 08 May 2010 12:00:00 +0400"))},
                         {}}};
    // If the date in 2035 became the last date, projects 2 and 3 would look too old for years. The
    // item is added once and remembered, but the date it is compared with stays that of the real
    // projects.
    QTest::newRow("a far future item above is shown once and holds nothing back") << QList<TPoll>{
        {Utc(8, 9), {Dated(9, Far), Item(1, At("12:00:00"))}, {"9", "1"}},
        {Utc(8, 9, 10), {Dated(9, Far), Item(2, At("12:10:00")), Item(1, At("12:00:00"))}, {"2"}},
        {Utc(8, 9, 20), {Item(3, At("12:20:00")), Dated(9, Far), Item(2, At("12:10:00"))}, {"3"}}};
    // Items are read from the bottom up, so the future one comes between projects 1 and 2 and must
    // not block project 2 within the same reading.
    QTest::newRow("a far future item below real ones holds nothing back") << QList<TPoll>{
        {Utc(8, 9),
         {Item(2, At("12:10:00")), Dated(9, Far), Item(1, At("12:00:00"))},
         {"2", "9", "1"}},
        {Utc(8, 9, 20), {Item(3, At("12:20:00")), Item(2, At("12:10:00")), Dated(9, Far)}, {"3"}}};
    const QString TwoDaysOn = At("Mon, 10 May 2010 09:00:00 +0000");
    // The item is 48 hours ahead at the first reading, 23 hours ahead at the second and one hour
    // old at the third. It crosses the one-day limit on the way, and the memory of it has to last
    // through that change.
    QTest::newRow("a future item is not shown again as its date comes near and passes")
        << QList<TPoll>{{Utc(8, 9), {Dated(9, TwoDaysOn), Item(1, At("12:00:00"))}, {"9", "1"}},
                        {Utc(9, 10), {Dated(9, TwoDaysOn), Item(1, At("12:00:00"))}, {}},
                        {Utc(10, 10), {Dated(9, TwoDaysOn), Item(1, At("12:00:00"))}, {}},
                        {Utc(10, 10),
                         {Dated(3, At("Mon, 10 May 2010 09:30:00 +0000")), Dated(9, TwoDaysOn),
                          Item(1, At("12:00:00"))},
                         {"3"}}};
    QTest::newRow("the same item twice in one feed")
        << QList<TPoll>{{Utc(8, 9), {Item(1, At("12:00:00")), Item(1, At("12:00:00"))}, {"1"}}};
    QTest::newRow("the same future item twice in one feed")
        << QList<TPoll>{{Utc(8, 9), {Dated(9, Far), Dated(9, Far)}, {"9"}},
                        {Utc(8, 9), {Dated(9, Far), Dated(9, Far)}, {}}};
    // With the clock on 6 May, project 3 of 8 May 08:20 UTC is more than 47 hours ahead, so it is
    // added as a future item. When the clock is right again, it must not be added a second time as
    // an ordinary one.
    QTest::newRow("a clock set back two days and right again shows nothing twice") << QList<TPoll>{
        {Utc(8, 9), {Item(2, At("12:10:00")), Item(1, At("12:00:00"))}, {"2", "1"}},
        {Utc(6, 9),
         {Item(3, At("12:20:00")), Item(2, At("12:10:00")), Item(1, At("12:00:00"))},
         {"3"}},
        {Utc(8, 9, 30),
         {Item(4, At("12:30:00")), Item(3, At("12:20:00")), Item(2, At("12:10:00"))},
         {"4"}}};
}

void TestFeedReader::newProjectDetection()
{
    QFETCH(QList<TPoll>, Polls);
    for (int I = 0; I < Polls.size(); ++I) {
        const TPoll &Poll = Polls.at(I);
        FNow = Poll.Now.toMSecsSinceEpoch();
        // A new list for each poll holds just what that reading added, while FReader keeps its
        // memory across the polls. This also shows that the reader does not rely on the list to
        // recognise old projects.
        TProjectList Added;
        const int Count = FReader.ReadFeedData(Feed(Poll.Items), Added, FFilter);
        QVERIFY2(
            Links(Added) == Poll.Added,
            qPrintable(QStringLiteral("poll %1 added %2").arg(I + 1).arg(Links(Added).join(u','))));
        QCOMPARE(Count, Poll.Added.size());
    }
}

// The limit is a day inclusive, counted from the moment of the reading: 86400 seconds ahead still
// moves the date, 86401 does not.
void TestFeedReader::lastPublishedStaysWithinADayOfTheReading_data()
{
    QTest::addColumn<int>("AheadSeconds");
    QTest::addColumn<bool>("Moves");
    QTest::newRow("an hour ahead") << 3600 << true;
    QTest::newRow("a day ahead") << 86400 << true;
    QTest::newRow("a day and a second ahead") << 86401 << false;
    QTest::newRow("a year ahead") << 365 * 86400 << false;
}

void TestFeedReader::lastPublishedStaysWithinADayOfTheReading()
{
    QFETCH(int, AheadSeconds);
    QFETCH(bool, Moves);
    // An ordinary project first, so that there is a last date of 08:00 UTC to fall back on when
    // the second one must not move it.
    QCOMPARE(FReader.ReadFeedData(Feed({Item(1, QStringLiteral("12:00:00"))}), FProjects, FFilter),
             1);
    const TDateTime Before = FReader.LastPublished();
    const QDateTime Ahead = QDateTime::fromMSecsSinceEpoch(FNow, Qt::UTC).addSecs(AheadSeconds);
    // The C locale gives English day and month names on any machine. The zone is quoted in the
    // pattern because it is fixed text, which holds as Ahead is in UTC.
    const QString PubDate =
        QLocale::c().toString(Ahead, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss '+0000'"));
    // The project is added in all rows; the limit affects the last date and not whether a project
    // is new.
    QCOMPARE(FReader.ReadFeedData(Feed({Dated(2, PubDate)}), FProjects, FFilter), 1);
    QCOMPARE(DateTimeToQt(FReader.LastPublished()), Moves ? Ahead : DateTimeToQt(Before));
}

// Project 2 of the unwatched category is ten minutes newer, yet the last date stays at project 1.
// Otherwise a project of a watched category that appeared late, between the two times, would be
// taken for an old one.
void TestFeedReader::skippedCategoryDoesNotAdvanceTheDate()
{
    const QByteArray Data = Feed({Item(2, QStringLiteral("12:10:00"), {QStringLiteral("7")}),
                                  Item(1, QStringLiteral("12:00:00"))});
    QCOMPARE(FReader.ReadFeedData(Data, FProjects, FFilter), 1);
    QCOMPARE(DateTimeToQt(FReader.LastPublished()),
             QDateTime(QDate(2010, 5, 8), QTime(8, 0), Qt::UTC));
    QCOMPARE(FReader.ReadFeedData(Data, FProjects, FFilter), 0);
}

// Headers are told apart from items by position and not by name. Comments and text take up one of
// the ten places, white space between elements does not.
void TestFeedReader::headerNodes_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<int>("added");
    const TItem One = Item(1, QStringLiteral("12:00:00"));
    QTest::newRow("ten headers and one item") << Feed({One}) << 1;
    QTest::newRow("only ten children") << Feed({One}, 9) << 0;
    QTest::newRow("no items") << Feed({}) << 0;
    QByteArray WithComment = Feed({One}, 9);
    WithComment.replace("<h0>", "<!-- a comment counts as a child --><h0>");
    QTest::newRow("a comment is a header child") << WithComment << 1;
    QByteArray WithText = Feed({One}, 9);
    WithText.replace("<h0>", "stray text<h0>");
    QTest::newRow("text is a header child") << WithText << 1;
    QByteArray WithBlanks = Feed({One}, 9);
    WithBlanks.replace("<h0>", " \n\t <h0>");
    QTest::newRow("white space is no child") << WithBlanks << 0;
    // Equals signs in a comment, a quoted value, CDATA and an instruction must not disturb the
    // reading. The added comment alone moves the last header to the eleventh place, where items
    // are expected, and still one project is the result.
    QByteArray WithMarkup = Feed({One});
    WithMarkup.replace("<h0>", "<!-- a=1 b=2 c=3 --><h0 x=\"1\" y='2'><![CDATA[a=b c=d]]>");
    WithMarkup.replace("</h0>", "</h0><?pi z=1?>");
    QTest::newRow("markup with equals signs") << WithMarkup << 1;
}

void TestFeedReader::headerNodes()
{
    QFETCH(QByteArray, feed);
    QFETCH(int, added);
    QCOMPARE(FReader.ReadFeedData(feed, FProjects, FFilter), added);
}

void TestFeedReader::datesThatDoNotConvertAreNeverAccepted()
{
    // A zone given by name does not convert, even for GMT; the dates accepted elsewhere in these
    // tests carry a numeric offset such as +0400.
    TItem NoZone = Item(1, QStringLiteral("12:00:00"));
    NoZone.PubDate = QStringLiteral("Sat, 08 May 2010 12:34:56 GMT");
    TItem Empty = Item(2, QStringLiteral("12:00:00"));
    Empty.PubDate.clear();
    QByteArray NoElement = Feed({Item(3, QStringLiteral("12:00:00"))});
    // The text has to match what Feed writes for this item. If it did not, the item would keep a
    // valid date and be added, and the count of 0 below would fail.
    NoElement.replace(QByteArray("<pubDate>Sat, 08 May 2010 12:00:00 +0400</pubDate>"), "");
    QCOMPARE(FReader.ReadFeedData(Feed({NoZone, Empty}), FProjects, FFilter), 0);
    QCOMPARE(FReader.ReadFeedData(NoElement, FProjects, FFilter), 0);
    // Zero is the value before any project was accepted, so none of the three items has touched
    // the date.
    QCOMPARE(FReader.LastPublished(), 0.0);
}

// The expected values fix exactly what comes out when a marker is absent, including a less-than
// sign left at the end of a value. A change in how the description is cut up shows here first.
void TestFeedReader::missingMarkers_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("budget");
    QTest::addColumn<QString>("text");
    const QString Link =
        QStringLiteral("<a href=\"https://x.example/projects/?category_id=5\">Сайты</a>");
    QTest::newRow("no category label")
        << Link + QStringLiteral("<br />Бюджет: <b>1 руб.</b><br />Текст") << true
        << QStringLiteral("Сайты<") << QStringLiteral("Бюджет: 1 руб.") << QStringLiteral("Текст");
    QTest::newRow("no budget label")
        << QStringLiteral("Категория: ") + Link + QStringLiteral("<br /><b>1 руб.</b><br />Текст")
        << true << QStringLiteral("Категория: Сайты") << QStringLiteral("1 руб.<")
        << QStringLiteral("Текст");
    QTest::newRow("no budget end")
        << QStringLiteral("Категория: ") + Link + QStringLiteral("<br />Бюджет: 1 руб. Текст")
        << true << QStringLiteral("Категория: Сайты") << QString() << QStringLiteral(" руб. Текст");
    QTest::newRow("no category end: no key, not accepted")
        << QStringLiteral("Категория: Сайты, Бюджет: <b>1 руб.</b><br />Текст") << false
        << QString() << QString() << QString();
    QTest::newRow("empty") << QString() << false << QString() << QString() << QString();
}

void TestFeedReader::missingMarkers()
{
    QFETCH(QString, description);
    QFETCH(bool, accepted);
    QFETCH(QString, category);
    QFETCH(QString, budget);
    QFETCH(QString, text);
    TItem One = Item(1, QStringLiteral("12:00:00"));
    One.Description = description;
    QCOMPARE(FReader.ReadFeedData(Feed({One}), FProjects, FFilter), accepted ? 1 : 0);
    // For a rejected item the list is empty and has no entry 0, so the texts are compared for
    // accepted ones alone.
    if (accepted) {
        QCOMPARE(FProjects.At(0).Category, category);
        QCOMPARE(FProjects.At(0).Budget, budget);
        QCOMPARE(FProjects.At(0).Description, text);
    }
}

// Each row names a part of the expected message, which tells a parse error from a missing element
// and from the limits on nesting and attributes.
void TestFeedReader::unreadableFeeds_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("message");
    const QByteArray Good = Feed({Item(1, QStringLiteral("12:00:00"))});
    QTest::newRow("empty file") << QByteArray() << "Ошибка разбора";
    QTest::newRow("HTML page") << QByteArray(
                                      "<html><body><p>Сайт на обслуживании<br></body></html>")
                               << "Ошибка разбора";
    QTest::newRow("truncated") << Good.left(Good.size() / 2) << "Ошибка разбора";
    QTest::newRow("no rss") << QByteArray("<?xml version=\"1.0\"?><feed><channel/></feed>")
                            << "rss";
    QTest::newRow("no channel") << QByteArray("<rss version=\"2.0\"><title/></rss>") << "channel";
    QTest::newRow("unknown encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"x-unknown-1\"?><rss/>") << "Ошибка разбора";
    QTest::newRow("invalid UTF-8") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                                 "<rss><channel>\xff\xfe</channel></rss>")
                                   << "Ошибка разбора";
    QTest::newRow("undefined entity")
        << QByteArray("<rss><channel>&nbsp;</channel></rss>") << "Ошибка разбора";
    QByteArray Deep = "<rss><channel>";
    Deep += QByteArray("<a>").repeated(10000) + QByteArray("</a>").repeated(10000);
    Deep += "</channel></rss>";
    QTest::newRow("deep nesting") << Deep << "вложенность";
    // The attribute names differ, as repeated ones would be an XML error of their own. Each value
    // holds a greater-than sign, so a count that takes the first such sign for the end of the tag
    // would miss nearly all of them.
    QByteArray Crowded = "<rss><channel><item ";
    for (int I = 0; I < 100000; ++I) {
        Crowded += "a" + QByteArray::number(I) + "=\">\" ";
    }
    Crowded += "/></channel></rss>";
    QTest::newRow("100,000 attributes") << Crowded << "атрибутов";
}

void TestFeedReader::unreadableFeeds()
{
    QFETCH(QByteArray, feed);
    QFETCH(QString, message);
    try {
        FReader.ReadFeedData(feed, FProjects, FFilter);
        // QFAIL also leaves the function, so a feed that is read without an error ends the test
        // here. An exception of another type is not caught below and fails the test as well.
        QFAIL("the feed was read");
    } catch (const EError &E) {
        QVERIFY2(E.Message().contains(message), qPrintable(E.Message()));
        QVERIFY(!E.Message().contains(QStringLiteral("root:")));
    }
    QCOMPARE(FProjects.Count(), 0);
}

void TestFeedReader::errorTellsLineAndItsStart()
{
    const QByteArray Broken =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<rss>\n"
        "<channel>\n<title>\xcd\xee\xe2\xfb\xe5 & \xef\xf0\xee\xe5\xea\xf2\xfb"
        "</title>\n</channel></rss>";
    try {
        FReader.ReadFeedData(Broken, FProjects, FFilter);
        QFAIL("the feed was read");
    } catch (const EError &E) {
        QVERIFY2(E.Message().contains(QStringLiteral("Строка 4")), qPrintable(E.Message()));
        QVERIFY2(E.Message().contains(QStringLiteral("<title>Новые & проекты")),
                 qPrintable(E.Message()));
    }
}

void TestFeedReader::projectsBeforeAnErrorStay()
{
    // Items are read oldest first: the older item is accepted before the newer one fails.
    QByteArray Data =
        Feed({Item(2, QStringLiteral("12:10:00")), Item(1, QStringLiteral("12:00:00"))});
    // The changed feed is still well-formed XML, so parsing succeeds and the failure comes when
    // the title with a nested element is read. By then project 1 is in the list.
    Data.replace("<title>Проект 2</title>", "<title>Проект <b>2</b></title>");
    QVERIFY_THROWS_EXCEPTION(EError, FReader.ReadFeedData(Data, FProjects, FFilter));
    QCOMPARE(Links(FProjects), QStringList{"1"});
    QCOMPARE(DateTimeToQt(FReader.LastPublished()),
             QDateTime(QDate(2010, 5, 8), QTime(8, 0), Qt::UTC));
}

// Each entity repeats the one before it ten times, so l9 stands for a thousand million copies of
// l0, about 3 GB of text. The reader has to give up with an EError instead of expanding it.
void TestFeedReader::entityBombFailsQuickly()
{
    QByteArray Bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [\n<!ENTITY l0 \"lol\">\n";
    for (int I = 1; I < 10; ++I) {
        Bomb += QStringLiteral("<!ENTITY l%1 \"%2\">\n")
                    .arg(I)
                    .arg(QStringLiteral("&l%1;").arg(I - 1).repeated(10))
                    .toUtf8();
    }
    Bomb += "]>\n<rss><channel><title>&l9;</title></channel></rss>";
    QElapsedTimer Clock;
    Clock.start();
    QVERIFY_THROWS_EXCEPTION(EError, FReader.ReadFeedData(Bomb, FProjects, FFilter));
    qInfo("entity bomb rejected after %lld ms", Clock.elapsed());
}

void TestFeedReader::externalEntitiesAreNeverLoaded_data()
{
    QTest::addColumn<QByteArray>("declaration");
    QTest::newRow("file") << QByteArray("<!ENTITY x SYSTEM \"file:///etc/passwd\">");
    QTest::newRow("http") << QByteArray("<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">");
    QTest::newRow("parameter entity")
        << QByteArray("<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p; <!ENTITY x \"y\">");
}

// Leaves open whether the reader throws or goes on without the entity. In either case no file
// content may turn up: "root:" is how the first line of that file usually begins on Unix, and it
// is looked for in the message and in the titles.
void TestFeedReader::externalEntitiesAreNeverLoaded()
{
    QFETCH(QByteArray, declaration);
    QByteArray Data = Feed({Item(1, QStringLiteral("12:00:00"))});
    Data.replace("<rss version=\"2.0\">",
                 "<!DOCTYPE rss [" + declaration + "]><rss version=\"2.0\">");
    Data.replace("<title>Проект 1</title>", "<title>&x;</title>");
    try {
        FReader.ReadFeedData(Data, FProjects, FFilter);
    } catch (const EError &E) {
        QVERIFY2(!E.Message().contains(QStringLiteral("root:")), qPrintable(E.Message()));
    }
    for (int I = 0; I < FProjects.Count(); ++I) {
        QVERIFY(!FProjects.At(I).Title.contains(QStringLiteral("root:")));
    }
}

// Runs the tests with a QCoreApplication and no display. The include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file, so its moc code has to be compiled in here.
QTEST_GUILESS_MAIN(TestFeedReader)
#include "tst_feedreader.moc"
