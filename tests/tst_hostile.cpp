// Hostile input for the feed reading, the settings file and the category list: each row is
// read in a child process under a time budget, so that a crash or a hang shows as a failed
// row, and the child reports the most memory the reading held at once.

#include "base/Error.h"
#include "feed/FeedReader.h"
#include "settings/Categories.h"
#include "settings/IniFile.h"
#include "tools/feedscan/ChildRun.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using TMake = std::function<QByteArray()>;

enum class TOutcome
{
    Read,
    Rejected,
    // Either read or rejected with an error: the document is legal, or nearly so, but
    // the reading may refuse it.
    Either,
};

// Generous bounds for a hang check and a runaway allocation, widened for sanitizer builds;
// the speed goals are measured by the benchmark programs, not here.
constexpr int TimeBudgetMs = ScaledMs(5000);
constexpr qint64 MemoryBudgetKiB = ScaledKiB(256 * 1024);
constexpr qsizetype SizeCap = 16 * 1024 * 1024;
// The largest settings file that a write of one more key still leaves readable.
constexpr qsizetype SettingsRoom = qsizetype(MaxSettingsFileBytes) - 64;

QByteArray Fixture(const QString &Name)
{
    QFile File(QStringLiteral(TN_FIXTURES "/hostile/") + Name);
    if (!File.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(Name));
    }
    return File.readAll();
}

QStringList FuzzFindings(const QString &Target)
{
    return QDir(QStringLiteral(TN_FIXTURES "/hostile"))
        .entryList({QStringLiteral("fuzz-%1-*").arg(Target)}, QDir::Files, QDir::Name);
}

const QByteArray Utf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A feed in the exchange's layout: Prolog, then the root and "channel" on one line, ten
// header lines, and Body. With a one-line prolog the first item is on line 13.
QByteArray Feed(const QByteArray &Body, const QByteArray &Prolog = Utf8Declaration)
{
    QByteArray Xml = Prolog + "<rss version=\"2.0\"><channel>\n";
    for (int I = 0; I < 10; ++I) {
        Xml += "<h" + QByteArray::number(I) + ">Заголовок</h" + QByteArray::number(I) + ">\n";
    }
    return Xml + Body + "</channel></rss>\n";
}

// One item of the watched category 5, on a line of its own.
QByteArray Item(const QByteArray &Title, const QByteArray &Link = "https://x.example/projects/1/",
                const QByteArray &Text = "Текст проекта")
{
    return "<item><title>" + Title + "</title><link>" + Link +
           "</link><description>Категория: &lt;a href=\"https://x.example/projects/"
           "?category_id=5\"&gt;Сайты&lt;/a&gt;&lt;br /&gt;Бюджет: &lt;b&gt;1 000 руб.&lt;/b&gt;"
           "&lt;br /&gt;" +
           Text + "</description><pubDate>Sat, 08 May 2010 12:00:00 +0400</pubDate></item>\n";
}

QByteArray Repeated(const QByteArray &Piece, qsizetype Size)
{
    QByteArray Result;
    Result.reserve(Size + Piece.size());
    while (Result.size() + Piece.size() <= Size) {
        Result += Piece;
    }
    return Result;
}

QByteArray Numbered(const QByteArray &Pattern, int Count)
{
    QByteArray Result;
    for (int I = 0; I < Count; ++I) {
        Result += QByteArray(Pattern).replace('#', QByteArray::number(I));
    }
    return Result;
}

QByteArray Utf16(const QByteArray &Utf8, QStringConverter::Encoding Encoding)
{
    QStringEncoder Encoder(Encoding, QStringConverter::Flag::WriteBom);
    return Encoder.encode(QString::fromUtf8(Utf8));
}

QByteArray RandomBytes(qsizetype Size, quint32 Seed)
{
    QRandomGenerator Random(Seed);
    QByteArray Bytes(Size, Qt::Uninitialized);
    for (char &C : Bytes) {
        C = static_cast<char>(Random.bounded(256));
    }
    return Bytes;
}

// What a child reports, and how the parent gets it back.
template <typename... T> QByteArray Pack(const T &...Values)
{
    QByteArray Bytes;
    QDataStream Stream(&Bytes, QIODevice::WriteOnly);
    (Stream << ... << Values);
    return Bytes;
}

template <typename... T> bool Unpack(const QByteArray &Bytes, T &...Values)
{
    QDataStream Stream(Bytes);
    (Stream >> ... >> Values);
    return Stream.status() == QDataStream::Ok && Stream.atEnd();
}

// Lines of Bytes as the settings file has them: each ends at CR, LF or CR LF.
QList<QByteArray> RawLines(const QByteArray &Bytes)
{
    QList<QByteArray> Lines;
    qsizetype Begin = 0;
    for (qsizetype I = 0; I < Bytes.size(); ++I) {
        if (Bytes[I] == '\r' || Bytes[I] == '\n') {
            Lines.append(Bytes.mid(Begin, I - Begin));
            if (Bytes[I] == '\r' && I + 1 < Bytes.size() && Bytes[I + 1] == '\n') {
                ++I;
            }
            Begin = I + 1;
        }
    }
    Lines.append(Bytes.mid(Begin));
    return Lines;
}

// The lines a write of the key "Refresh" of "Options" may not touch: all but those that
// name the key or the section, and blank ones.
QList<QByteArray> UntouchedLines(const QByteArray &Bytes)
{
    QList<QByteArray> Lines;
    for (const QByteArray &Line : RawLines(Bytes)) {
        const QByteArray Lower = Line.trimmed().toLower();
        if (Lower.isEmpty() || Lower.contains("refresh") || Lower == "[options]") {
            continue;
        }
        Lines.append(Line);
    }
    return Lines;
}

// Checks a child's report against the budgets: it must have ended, by itself, with a result
// or an EError, within the time and memory budgets.
bool WithinBudgets(const TChildResult &Result, QByteArray &Why)
{
    if (Result.Kind != TChildResult::Returned && Result.Kind != TChildResult::Rejected) {
        Why = Describe(Result);
        return false;
    }
    if (Result.PeakGrowthKiB > MemoryBudgetKiB) {
        Why = "held " + QByteArray::number(Result.PeakGrowthKiB / 1024) + " MiB at once";
        return false;
    }
    return true;
}

// A program folder in a temporary folder of its own, so that a test sees every file that
// appears beside it.
class TProgramFolder
{
public:
    TProgramFolder() { QDir(FRoot.path()).mkdir(QStringLiteral("tarvolink-notify")); }
    QString Path() const { return FRoot.filePath(QStringLiteral("tarvolink-notify")); }
    QString File(const QString &Name) const { return Path() + u'/' + Name; }
    void Write(const QString &Name, const QByteArray &Bytes) const
    {
        QFile Out(File(Name));
        if (!Out.open(QIODevice::WriteOnly) || Out.write(Bytes) != Bytes.size()) {
            qFatal("cannot write %s", qPrintable(File(Name)));
        }
    }
    QStringList Entries() const { return Listing(Path()); }
    QStringList RootEntries() const { return Listing(FRoot.path()); }

private:
    static QStringList Listing(const QString &Path)
    {
        return QDir(Path).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    QTemporaryDir FRoot;
};

} // namespace

Q_DECLARE_METATYPE(TMake)
Q_DECLARE_METATYPE(TOutcome)

class TestHostile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void feedReading_data();
    void feedReading();
    void settingsFile_data();
    void settingsFile();
    void categoryList_data();
    void categoryList();

private:
    // A file outside the program folder that no entity may bring into a project.
    QTemporaryDir FSecrets;
    QString FSecretFile;
    // Where an external entity over HTTP would connect; nothing may.
    QTcpServer FCanary;
};

void TestHostile::initTestCase()
{
    QVERIFY(FSecrets.isValid());
    FSecretFile = FSecrets.filePath(QStringLiteral("secret.txt"));
    QFile Secret(FSecretFile);
    QVERIFY(Secret.open(QIODevice::WriteOnly));
    Secret.write("SECRET-FILE-CONTENT");
    Secret.close();
    QVERIFY(FCanary.listen(QHostAddress::LocalHost, 0));
}

void TestHostile::feedReading_data()
{
    QTest::addColumn<TMake>("make");
    QTest::addColumn<TOutcome>("outcome");
    // Read: how many projects the reading adds (-1: any number).
    QTest::addColumn<int>("projects");
    // Rejected: a pattern the error text must match (reason, line number, line start).
    QTest::addColumn<QString>("error");
    // Text a project must show, and text that nothing may show.
    QTest::addColumn<QString>("shows");
    QTest::addColumn<QString>("hides");

    const QString Secret = FSecretFile;
    const QByteArray Canary = "http://127.0.0.1:" + QByteArray::number(FCanary.serverPort());
    const auto Add = [](const char *Name, TMake Make, TOutcome Outcome, int Projects = -1,
                        const QString &Error = QString(), const QString &Shows = QString(),
                        const QString &Hides = QString()) {
        QTest::newRow(Name) << Make << Outcome << Projects << Error << Shows << Hides;
    };

    Add(
        "plain feed", [] { return Feed(Item("Первый", "https://x.example/1") + Item("Второй")); },
        TOutcome::Read, 2, QString(), QStringLiteral("Первый"));

    // Entities.
    Add(
        "entity bomb", [] { return Fixture(QStringLiteral("entity-bomb.xml")); },
        TOutcome::Rejected, 0, QStringLiteral("\\b14\\b.*<item><title>&l9;"));
    Add(
        "entity amplification: 100,000 references to a 4,000-character entity",
        [] {
            return Feed(Item(Repeated("&e;", 300000)),
                        "<!DOCTYPE rss [<!ENTITY e \"" + QByteArray(4000, 'e') + "\">]>\n");
        },
        TOutcome::Either);
    Add(
        "external entity: file",
        [Secret] {
            return Feed(Item("&e;"),
                        "<!DOCTYPE rss [<!ENTITY e SYSTEM \"file://" + Secret.toUtf8() + "\">]>\n");
        },
        TOutcome::Either, -1, QString(), QString(), QStringLiteral("SECRET"));
    Add(
        "external entity: http",
        [Canary] {
            return Feed(Item("&e;"),
                        "<!DOCTYPE rss [<!ENTITY e SYSTEM \"" + Canary + "/secret\">]>\n");
        },
        TOutcome::Either);
    Add(
        "external parameter entity",
        [Canary] {
            return Feed(Item("Проект"),
                        "<!DOCTYPE rss [<!ENTITY % p SYSTEM \"" + Canary + "/dtd\"> %p;]>\n");
        },
        TOutcome::Either);
    Add(
        "external document type",
        [Canary] { return Feed(Item("Проект"), "<!DOCTYPE rss SYSTEM \"" + Canary + "/dtd\">\n"); },
        TOutcome::Either);

    // Structures that make parsers slow.
    Add(
        "deep nesting: 5 million levels",
        [] { return Feed("<item><title>" + Repeated("<a>", 15 * 1024 * 1024)); },
        TOutcome::Rejected, 0, QStringLiteral("\\b13\\b.*<item><title><a><a>"));
    Add(
        "100,000 attributes in one start tag",
        [] { return Feed(Item("Проект") + "<x" + Numbered(" a#=\"1\"", 100000) + "/>\n"); },
        TOutcome::Either);
    for (const int Attributes : {60, 1000}) {
        const QByteArray Name =
            "start tags of " + QByteArray::number(Attributes) + " attributes up to the size cap";
        Add(
            Name.constData(),
            [Attributes] {
                const QByteArray Tag = "<x" + Numbered(" a#=\"1\"", Attributes) + "/>\n";
                return Feed(Item("Проект") + Repeated(Tag, SizeCap - 4096));
            },
            TOutcome::Either);
    }
    Add(
        "100,000 attributes declared in the document type",
        [] {
            return Feed(Item("Проект"), "<!DOCTYPE rss [<!ATTLIST x" +
                                            Numbered(" a# CDATA \"1\"", 100000) + ">]>\n");
        },
        TOutcome::Either);

    // Bytes and encodings.
    Add(
        "invalid bytes for the declared UTF-8",
        [] { return Fixture(QStringLiteral("invalid-utf8.xml")); }, TOutcome::Rejected, 0,
        QStringLiteral("\\d"));
    Add(
        "byte 0x98, undefined in the declared windows-1251",
        [] {
            return Feed(Item("\x98\xcf\xf0\xee\xe5\xea\xf2"),
                        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n");
        },
        TOutcome::Either);
    Add(
        "NUL bytes", [] { return Fixture(QStringLiteral("nul-bytes.xml")); }, TOutcome::Rejected, 0,
        QStringLiteral("\\b13\\b.*<item><title>"));
    Add(
        "UTF-16 with a byte-order mark", [] { return Fixture(QStringLiteral("utf16le-bom.xml")); },
        TOutcome::Read, 1, QString(), QStringLiteral("Проект в UTF-16"));
    Add(
        "UTF-16 big-endian with a byte-order mark",
        [] {
            return Utf16(
                Feed(Item("Проект в UTF-16"), "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"),
                QStringConverter::Utf16BE);
        },
        TOutcome::Read, 1, QString(), QStringLiteral("Проект в UTF-16"));

    // Documents that are no feed, or only part of one.
    Add(
        "HTML error page", [] { return Fixture(QStringLiteral("html-error-page.html")); },
        TOutcome::Rejected, 0, QStringLiteral("\\b\\d+\\b.*<"));
    Add(
        "XHTML page", [] { return QByteArray("<html><body><p>Нет ленты</p></body></html>"); },
        TOutcome::Rejected, 0, QStringLiteral("rss"));
    Add(
        "truncated CDATA", [] { return Fixture(QStringLiteral("truncated-cdata.xml")); },
        TOutcome::Rejected, 0, QStringLiteral("\\b13\\b.*<item><title><!\\[CDATA\\["));
    Add(
        "empty file", [] { return QByteArray(); }, TOutcome::Rejected);

    // Mark-up where text belongs.
    Add(
        "title with escaped mark-up",
        [] { return Feed(Item("&lt;b&gt;Жирный&lt;/b&gt; &lt;script&gt;x()&lt;/script&gt;")); },
        TOutcome::Read, 1, QString(), QStringLiteral("<b>Жирный</b> <script>x()</script>"));
    Add(
        "title with mark-up in CDATA",
        [] { return Feed(Item("<![CDATA[<img src=\"file:///etc/passwd\">]]>")); }, TOutcome::Read,
        1, QString(), QStringLiteral("<img src=\"file:///etc/passwd\">"));
    Add(
        "title with child elements", [] { return Feed(Item("<b>Жирный</b>")); }, TOutcome::Rejected,
        0, QStringLiteral("title"));

    // Large but harmless documents must be read, and quickly.
    Add(
        "feed at the size cap",
        [] {
            QByteArray Items;
            for (int I = 0; Items.size() < SizeCap - 4096; ++I) {
                Items += Item("Проект", "https://x.example/projects/" + QByteArray::number(I));
            }
            return Feed(Items);
        },
        TOutcome::Read, -1);
    Add(
        "description of a million tags",
        [] {
            return Feed(Item("Проект", "https://x.example/1", Repeated("&lt;b&gt;x", 10000000)));
        },
        TOutcome::Read, 1);

    for (const QString &Name : FuzzFindings(QStringLiteral("feed"))) {
        QTest::newRow(qPrintable(Name))
            << TMake([Name] { return Fixture(Name); }) << TOutcome::Either << -1 << QString()
            << QString() << QString();
    }
}

void TestHostile::feedReading()
{
    QFETCH(TMake, make);
    QFETCH(TOutcome, outcome);
    QFETCH(int, projects);
    QFETCH(QString, error);
    QFETCH(QString, shows);
    QFETCH(QString, hides);

    TProgramFolder Folder;
    Folder.Write(QStringLiteral("~.dat"), make());
    const QString FeedFile = Folder.File(QStringLiteral("~.dat"));

    const TChildResult Result = RunInChild(
        [&FeedFile] {
            TFeedReader Reader;
            TProjectList Projects;
            const TCategoryFilter Filter{{QStringLiteral("category_id=5")},
                                         [](int) { return true; }};
            const int Count = Reader.ReadFeed(FeedFile, Projects, Filter);
            QStringList Texts;
            for (int I = 0; I < Projects.Count(); ++I) {
                const TProjectInfo &P = Projects.At(I);
                Texts << P.Title << P.Link << P.Category << P.Budget << P.Description;
            }
            return Pack(Count, Texts);
        },
        TimeBudgetMs);

    QByteArray Why;
    QVERIFY2(WithinBudgets(Result, Why), Why.constData());
    QString Text = QString::fromUtf8(Result.Output);
    if (outcome == TOutcome::Read) {
        QVERIFY2(Result.Kind == TChildResult::Returned, Describe(Result).constData());
    } else if (outcome == TOutcome::Rejected) {
        QVERIFY2(Result.Kind == TChildResult::Rejected, "the document was read");
    }
    if (Result.Kind == TChildResult::Returned) {
        int Count = 0;
        QStringList Texts;
        QVERIFY(Unpack(Result.Output, Count, Texts));
        QCOMPARE(Texts.size(), Count * 5);
        if (projects >= 0) {
            QCOMPARE(Count, projects);
        }
        Text = Texts.join(u'\n');
    }
    if (Result.Kind == TChildResult::Rejected) {
        QVERIFY(!Text.trimmed().isEmpty());
        if (!error.isEmpty()) {
            QVERIFY2(QRegularExpression(error, QRegularExpression::DotMatchesEverythingOption)
                         .match(Text)
                         .hasMatch(),
                     qPrintable(Text));
        }
    }
    if (!shows.isEmpty()) {
        QVERIFY2(Text.contains(shows), qPrintable(Text.left(300)));
    }
    if (!hides.isEmpty()) {
        QVERIFY(!Text.contains(hides));
    }
    // No entity reached out to the network, and nothing was written beside the feed.
    QVERIFY(!FCanary.waitForNewConnection(0));
    QCOMPARE(Folder.Entries(), QStringList{QStringLiteral("~.dat")});
    QCOMPARE(Folder.RootEntries(), QStringList{QStringLiteral("tarvolink-notify")});
}

void TestHostile::settingsFile_data()
{
    QTest::addColumn<TMake>("make");
    // The values of "Refresh" and "Top" the file holds; -1 when it holds none that count.
    QTest::addColumn<int>("refresh");
    QTest::addColumn<int>("top");

    QTest::newRow("binary garbage around real entries")
        << TMake([] { return Fixture(QStringLiteral("settings-garbage.ini")); }) << 7 << 120;
    QTest::newRow("random bytes, as many as a write leaves room for")
        << TMake([] { return RandomBytes(SettingsRoom, 7); }) << -1 << -1;
    QTest::newRow("empty sections, as many as a write leaves room for")
        << TMake([] { return Repeated("[]\n", SettingsRoom - 13) + "[Main]\nTop=5\n"; }) << -1 << 5;
    QTest::newRow("120,000 keys, the most a write leaves room for")
        << TMake([] { return "[Options]\n" + Numbered("#=\n", 120000); }) << -1 << -1;
    QTest::newRow("one line as long as a write leaves room for")
        << TMake([] { return "[Options]\nRefresh=3" + QByteArray(SettingsRoom - 20, '0') + "\n"; })
        << -1 << -1;
    for (const QString &Name : FuzzFindings(QStringLiteral("ini"))) {
        QTest::newRow(qPrintable(Name)) << TMake([Name] { return Fixture(Name); }) << -1 << -1;
    }
}

void TestHostile::settingsFile()
{
    QFETCH(TMake, make);
    QFETCH(int, refresh);
    QFETCH(int, top);

    TProgramFolder Folder;
    const QString Name = QStringLiteral("tarvolink-notify.INI");
    const QByteArray Before = make();
    Folder.Write(Name, Before);
    const QString FileName = Folder.File(Name);

    // Reads both keys, writes "Refresh" and reads both again.
    const TChildResult Result = RunInChild(
        [&FileName] {
            TIniFile Ini(FileName);
            QList<int> Values;
            const auto Read = [&Ini, &Values] {
                Values << Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), -1)
                       << Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), -1);
            };
            Read();
            Ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 9);
            Read();
            return Pack(Values);
        },
        TimeBudgetMs);

    QByteArray Why;
    QVERIFY2(WithinBudgets(Result, Why), Why.constData());
    QVERIFY2(Result.Kind == TChildResult::Returned, Describe(Result).constData());
    QList<int> Values;
    QVERIFY(Unpack(Result.Output, Values));
    QCOMPARE(Values.size(), 4);
    if (refresh >= 0) {
        QCOMPARE(Values[0], refresh);
    }
    if (top >= 0) {
        QCOMPARE(Values[1], top);
    }
    // The written value reads back, the other key is as it was, and every other line of the
    // file is kept byte for byte.
    QCOMPARE(Values[2], 9);
    QCOMPARE(Values[3], Values[1]);
    QFile After(FileName);
    QVERIFY(After.open(QIODevice::ReadOnly));
    const QByteArray AfterBytes = After.readAll();
    QVERIFY(UntouchedLines(AfterBytes) == UntouchedLines(Before));
    QVERIFY(AfterBytes.size() <= Before.size() + 64);
    QCOMPARE(Folder.Entries(), QStringList{Name});
    QCOMPARE(Folder.RootEntries(), QStringList{QStringLiteral("tarvolink-notify")});
}

void TestHostile::categoryList_data()
{
    QTest::addColumn<TMake>("make");
    // The keys the lines give; not checked when empty.
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("invalid bytes")
        << TMake([] { return Fixture(QStringLiteral("categories-invalid-bytes.txt")); })
        << QStringList{"category_id=5", "category_id=12", "category_id=23", "category_id=7",
                       "category_id=9"};
    QTest::newRow("control characters and NUL bytes")
        << TMake([] { return Fixture(QStringLiteral("categories-control-bytes.txt")); })
        << QStringList{"category_id=5", "category_id=12",
                       "category_id=", QStringLiteral("category_id=7") + QChar(0), "category_id=9"};
    QTest::newRow("random bytes, as many as a list may hold")
        << TMake([] { return RandomBytes(MaxCategoryListBytes, 11); }) << QStringList();
    QTest::newRow("lines, as many as a list may hold")
        << TMake([] { return Repeated("Имя=1\r\n", MaxCategoryListBytes); }) << QStringList();
    QTest::newRow("line breaks alone, the most lines a list may hold")
        << TMake([] { return QByteArray(qsizetype(MaxCategoryListBytes), '\n'); }) << QStringList();
    for (const QString &Name : FuzzFindings(QStringLiteral("categories"))) {
        QTest::newRow(qPrintable(Name)) << TMake([Name] { return Fixture(Name); }) << QStringList();
    }
}

void TestHostile::categoryList()
{
    QFETCH(TMake, make);
    QFETCH(QStringList, keys);

    TProgramFolder Folder;
    Folder.Write(QStringLiteral("categories.txt"), make());
    const QString FileName = Folder.File(QStringLiteral("categories.txt"));

    const TChildResult Result = RunInChild(
        [&FileName] {
            // Checked here, so that a long list costs no report: no line keeps a line break,
            // and every key names a category id.
            const QStringList Lines = LoadCategories(FileName);
            QStringList Keys;
            QStringList Faults;
            for (const QString &Line : Lines) {
                const QString Key = CategoryKeyOf(Line);
                if (Line.contains(u'\r') || Line.contains(u'\n') ||
                    !Key.startsWith(QStringLiteral("category_id=")) ||
                    !CategorySettingsKey(Key).startsWith(QStringLiteral("category_id_"))) {
                    Faults << Line.left(80);
                }
                if (Lines.size() <= 100) {
                    Keys << Key;
                }
            }
            return Pack(Faults.mid(0, 10), Keys);
        },
        TimeBudgetMs);

    QByteArray Why;
    QVERIFY2(WithinBudgets(Result, Why), Why.constData());
    QVERIFY2(Result.Kind == TChildResult::Returned, Describe(Result).constData());
    QStringList Faults;
    QStringList Keys;
    QVERIFY(Unpack(Result.Output, Faults, Keys));
    QCOMPARE(Faults, QStringList());
    if (!keys.isEmpty()) {
        QCOMPARE(Keys, keys);
    }
    QCOMPARE(Folder.Entries(), QStringList{QStringLiteral("categories.txt")});
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
