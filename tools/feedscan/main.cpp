// feedscan: runs the feed reading over every file of a folder, each file in a child process
// under a time budget, and prints one line per file and the totals. Made for running over
// large collections of feed files, where one file that crashes or hangs the reading must not
// end the scan.
//
//     feedscan [--budget-ms N] [--categories FILE] FOLDER
//
// Without --categories every category id that a file's links name counts as watched, so
// that each item of the exchange's layout is taken apart in full.

#include "base/Error.h"
#include "feed/FeedReader.h"
#include "feed/FeedXml.h"
#include "settings/Categories.h"
#include "tools/feedscan/ChildRun.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstdio>

namespace {

// Counting of items starts at node index 10, so a channel with ten nodes or fewer counts as having
// no items.
constexpr int HeaderNodes = 10;

// Folder may also name a single file. An empty Categories means no list was given, and an empty
// Folder makes the command line invalid.
struct TOptions
{
    // The limit for the reading alone; the child process as a whole gets 2 * 5000 + 1000 = 11,000
    // ms by default.
    int BudgetMs = 5000;
    QString Categories;
    QString Folder;
};

void Usage()
{
    std::fprintf(stderr, "usage: feedscan [--budget-ms N] [--categories FILE] FOLDER\n");
}

// Returns false when the usage text is due; Options may then be partly filled. An option without
// its value fails the size check and falls through to the '-' branch, which refuses it like an
// unknown option or a second folder.
bool ParseOptions(const QStringList &Arguments, TOptions &Options)
{
    for (int I = 1; I < Arguments.size(); ++I) {
        const QString &Argument = Arguments[I];
        if (Argument == u"--budget-ms" && I + 1 < Arguments.size()) {
            bool Ok = false;
            Options.BudgetMs = Arguments[++I].toInt(&Ok);
            if (!Ok || Options.BudgetMs <= 0) {
                return false;
            }
        } else if (Argument == u"--categories" && I + 1 < Arguments.size()) {
            Options.Categories = Arguments[++I];
        } else if (Argument.startsWith(u'-') || !Options.Folder.isEmpty()) {
            return false;
        } else {
            Options.Folder = Argument;
        }
    }
    return !Options.Folder.isEmpty();
}

// Every "category_id=..." a file names, as category keys.
QStringList KeysNamedIn(const QByteArray &Data)
{
    // A key ends before a quote, ampersand, angle bracket or blank: from ?category_id=7"&gt; it
    // takes category_id=7.
    static const QRegularExpression Key(QStringLiteral("category_id=[^\"&<>\\s]*"));
    QStringList Keys;
    // The keys are ASCII: bytes read one by one find them, except in UTF-16 or UTF-32.
    const auto Wide = QStringConverter::encodingForData(Data);
    const QString Text = Wide && *Wide != QStringConverter::Utf8
                             ? QStringDecoder(*Wide).decode(Data)
                             : QString::fromLatin1(Data);
    for (auto Match = Key.globalMatch(Text); Match.hasNext();) {
        const QString Found = Match.next().captured();
        // A key that many items share is kept once, in the order of first appearance.
        if (!Keys.contains(Found)) {
            Keys << Found;
        }
    }
    return Keys;
}

// What the child reports of one file.
struct TFileReport
{
    bool Read = false;
    QString Error;
    qint64 ReadingMs = 0;
    int Items = 0;
    int Added = 0;
};

// Carries the report from the child to the parent as bytes. The order of the fields must match
// operator>> below, since the stream holds no names.
QDataStream &operator<<(QDataStream &Stream, const TFileReport &R)
{
    return Stream << R.Read << R.Error << R.ReadingMs << R.Items << R.Added;
}

QDataStream &operator>>(QDataStream &Stream, TFileReport &R)
{
    return Stream >> R.Read >> R.Error >> R.ReadingMs >> R.Items >> R.Added;
}

// The child's work: the feed reading, timed, and then the items the channel holds.
QByteArray ReadOne(const QString &FileName, const QStringList &ListedKeys, bool UseList)
{
    // A file that cannot be opened throws out of here, and RunInChild hands that back as Rejected,
    // without a report.
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly)) {
        throw EError(QStringLiteral("cannot open: ") + File.errorString());
    }
    const QByteArray Data = File.readAll();
    TFileReport Report;
    TFeedReader Reader;
    TProjectList Projects;
    // The search for keys runs before the clock starts, so it does not count as reading time.
    const TCategoryFilter Filter{UseList ? ListedKeys : KeysNamedIn(Data),
                                 [](int) { return true; }};
    QElapsedTimer Clock;
    Clock.start();
    // An error of the reading is caught here rather than left to ChildMain, so that the time spent
    // before the rejection still reaches the parent.
    try {
        Report.Added = Reader.ReadFeedData(Data, Projects, Filter);
        Report.Read = true;
    } catch (const EError &E) {
        Report.Error = E.Message();
    }
    Report.ReadingMs = Clock.elapsed();
    // The second parse comes after the time is taken, so it weighs on the child's budget but not
    // on ReadingMs. It does count towards the child's memory peak.
    if (Report.Read) {
        const TFeedChannel Channel = ParseFeedChannel(Data, {});
        for (std::size_t I = HeaderNodes; I < Channel.Nodes.size(); ++I) {
            Report.Items += Channel.Nodes[I].IsElement ? 1 : 0;
        }
    }
    QByteArray Bytes;
    QDataStream Stream(&Bytes, QIODevice::WriteOnly);
    Stream << Report;
    return Bytes;
}

// Adds a plain "s" for every count but 1: "0 items", "1 item", "2 items".
QByteArray Plural(qint64 Count, const char *Noun)
{
    return QByteArray::number(Count) + ' ' + Noun + (Count == 1 ? "" : "s");
}

// Keeps the output at one line per file. The pair \r\n is replaced first, otherwise it would leave
// two separators instead of one.
QByteArray OneLine(QByteArray Text)
{
    Text.replace("\r\n", " / ").replace('\n', " / ").replace('\r', " / ");
    return Text;
}

// Each file raises Files and exactly one of the five outcome counts after it. The maxima start at
// -1 so that a file of 0 ms or 0 KiB can still take the place.
struct TTotals
{
    int Files = 0;
    int Read = 0;
    int Rejected = 0;
    int Crashed = 0;
    int OverBudget = 0;
    int Unexpected = 0;
    qint64 Items = 0;
    qint64 Projects = 0;
    qint64 TotalMs = 0;
    qint64 SlowestMs = -1;
    QString Slowest;
    qint64 MostKiB = -1;
    QString Most;
};

} // namespace

// Exit status: 0 when each file was read or rejected, 1 when some file crashed, ran over the
// budget or failed unexpectedly, 2 when the scan could not begin.
int main(int argc, char **argv)
{
    QStringList Arguments;
    for (int I = 0; I < argc; ++I) {
        Arguments << QString::fromLocal8Bit(argv[I]);
    }
    TOptions Options;
    if (!ParseOptions(Arguments, Options)) {
        Usage();
        return 2;
    }
    // Loaded once, before the first fork; each child inherits the keys with the parent's memory.
    QStringList ListedKeys;
    if (!Options.Categories.isEmpty()) {
        try {
            for (const QString &Line : LoadCategories(Options.Categories)) {
                ListedKeys << CategoryKeyOf(Line);
            }
        } catch (const EError &E) {
            std::fprintf(stderr, "feedscan: %s\n", qPrintable(E.Message()));
            return 2;
        }
    }

    const QFileInfo Root(Options.Folder);
    QStringList Files;
    if (Root.isFile()) {
        Files << Root.filePath();
    } else if (Root.isDir()) {
        // Hidden and system entries are included, so files that a plain listing leaves out are
        // scanned too.
        QDirIterator It(Options.Folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (It.hasNext()) {
            Files << It.next();
        }
        // Directory order is arbitrary; sorting makes the output of two scans comparable.
        Files.sort();
    } else {
        std::fprintf(stderr, "feedscan: no such file or folder: %s\n", qPrintable(Options.Folder));
        return 2;
    }

    // For a single file the base is its own folder, so the printed name is the bare file name.
    const QDir Base(Root.isDir() ? Root.absoluteFilePath() : Root.absolutePath());
    // Kept apart from ListedKeys, so that a given list without keys does not fall back to the keys
    // named in the file.
    const bool UseList = !Options.Categories.isEmpty();
    TTotals Totals;
    for (const QString &FileName : std::as_const(Files)) {
        const QString Name = Base.relativeFilePath(QFileInfo(FileName).absoluteFilePath());
        // The child may take twice the budget: the reading is timed on its own, and the
        // count of items needs a second parse.
        const TChildResult Result = RunInChild(
            [&] { return ReadOne(FileName, ListedKeys, UseList); }, 2 * Options.BudgetMs + 1000);

        QByteArray Line;
        // The child's whole running time, used when no report arrives to give the reading time.
        qint64 Ms = Result.ElapsedMs;
        switch (Result.Kind) {
        case TChildResult::Returned: {
            TFileReport Report;
            QDataStream Stream(Result.Output);
            Stream >> Report;
            Ms = Report.ReadingMs;
            // The child may end within its larger limit and still be too slow: with a budget of
            // 5000, a reading of 6000 ms lands here, whether it succeeded or was rejected, and its
            // items are not added to the totals.
            if (Report.ReadingMs > Options.BudgetMs) {
                ++Totals.OverBudget;
                Line = "over the time budget (" + QByteArray::number(Report.ReadingMs) + " ms)";
            } else if (Report.Read) {
                ++Totals.Read;
                Totals.Items += Report.Items;
                Totals.Projects += Report.Added;
                Line = "read with " + Plural(Report.Items, "item") + ", " +
                       Plural(Report.Added, "new project");
            } else {
                ++Totals.Rejected;
                Line = "rejected: " + OneLine(Report.Error.toUtf8());
            }
            break;
        }
        // Reached by an EError that left ReadOne, such as a failed opening; rejections by the
        // reading itself come in the report above.
        case TChildResult::Rejected:
            ++Totals.Rejected;
            Line = "rejected: " + OneLine(Result.Output);
            break;
        case TChildResult::Failed:
            ++Totals.Unexpected;
            Line = "failed with an unexpected exception: " + OneLine(Result.Output);
            break;
        // Also the outcome when no pipe or child process could be made; Describe then appends the
        // reason from Output.
        case TChildResult::Crashed:
            ++Totals.Crashed;
            Line = OneLine(Describe(Result));
            break;
        case TChildResult::OverBudget:
            ++Totals.OverBudget;
            Line = "over the time budget";
            break;
        }
        std::printf("%s: %s\n", qPrintable(Name), Line.constData());
        // Shows each result before the next file starts, even when the output goes to a pipe or
        // file.
        std::fflush(stdout);

        ++Totals.Files;
        Totals.TotalMs += Ms;
        // On a tie the earlier file in sorted order keeps the place.
        if (Ms > Totals.SlowestMs) {
            Totals.SlowestMs = Ms;
            Totals.Slowest = Name;
        }
        // A child that reported no figure has -1 and never passes this test.
        if (Result.PeakGrowthKiB > Totals.MostKiB) {
            Totals.MostKiB = Result.PeakGrowthKiB;
            Totals.Most = Name;
        }
    }

    std::printf("\n%d files: %d read (%s, %s), %d rejected, %d crashed, %d over the time budget "
                "of %d ms, %d failed with an unexpected exception\n",
                Totals.Files, Totals.Read, Plural(Totals.Items, "item").constData(),
                Plural(Totals.Projects, "new project").constData(), Totals.Rejected, Totals.Crashed,
                Totals.OverBudget, Options.BudgetMs, Totals.Unexpected);
    std::printf("reading time: %lld ms in all", static_cast<long long>(Totals.TotalMs));
    // An empty folder has no slowest file to name.
    if (Totals.Files > 0) {
        std::printf(", slowest %s (%lld ms)", qPrintable(Totals.Slowest),
                    static_cast<long long>(Totals.SlowestMs));
    }
    std::printf("\n");
    if (Totals.MostKiB >= 0) {
        std::printf("memory: most held at once %.1f MiB, by %s\n",
                    static_cast<double>(Totals.MostKiB) / 1024.0, qPrintable(Totals.Most));
    }
    // Rejected files do not affect the status, as refusing a malformed feed is a regular outcome.
    return Totals.Crashed + Totals.OverBudget + Totals.Unexpected == 0 ? 0 : 1;
}
