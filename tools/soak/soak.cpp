// The soak of the feed update: thousands of updates in one process against the exchange
// stand-in. Between updates new projects are posted, the feed is emptied now and then and
// now and then answered with a fault; the accepted projects are viewed and deleted as a user
// would. Prints resident memory, the heap in use, the open descriptors and the threads at
// checkpoints, and tells whether anything grew beyond the projects held, whether a
// descriptor stayed open and whether "~.dat" was left behind.

#include "base/Error.h"
#include "feed/FeedUpdate.h"
#include "settings/Categories.h"
#include "settings/Site.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What an update may leave grown without a leak: the allocator's own bookkeeping and the
// caches Qt fills once. A leak of a few bytes per update exceeds it well within the run.
constexpr qint64 HeapSlackBytes = 64 * 1024;
// Resident memory moves in whole pages and includes freed memory that the allocator keeps, so it
// gets a wider margin than the heap in use.
constexpr qint64 RssSlackKiB = 1024;

// Answers from the stand-in come within this time or never.
constexpr int StandinWaitMs = 10000;

// Status 2 stands for a soak that could not be carried out, apart from status 1, with which main
// reports a failed verdict.
[[noreturn]] void Fail(const QString &Message)
{
    std::fprintf(stderr, "soak: %s\n", qUtf8Printable(Message));
    std::exit(2);
}

// One reading of the process. The units differ: resident memory is in KiB as the kernel reports
// it, the heap in bytes, so that small growth per update is not rounded away. Output in KiB
// divides only the heap by 1024.
struct TSample
{
    qint64 RssKiB = 0;
    qint64 HeapBytes = 0;
    int Fds = 0;
    int Threads = 0;
};

qint64 StatusField(const QByteArray &Status, const QByteArray &Key)
{
    for (const QByteArray &Line : Status.split('\n')) {
        if (Line.startsWith(Key + ':'))
            return Line.mid(Key.size() + 1).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

TSample Measure()
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read /proc/self/status"));
    const QByteArray Text = Status.readAll();
    // Closed before the descriptors are counted, or this file would be one of them.
    Status.close();

    TSample Sample;
    Sample.RssKiB = StatusField(Text, "VmRSS");
    Sample.Threads = static_cast<int>(StatusField(Text, "Threads"));
    // The listing itself holds one descriptor open, at every checkpoint alike.
    Sample.Fds = static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                      .size());
    const struct mallinfo2 Heap = mallinfo2();
    // Large blocks are mapped on their own and are missing from uordblks; hblkhd adds them, so a
    // leak of big buffers shows as well.
    Sample.HeapBytes = static_cast<qint64>(Heap.uordblks + Heap.hblkhd);
    return Sample;
}

// Counts the notifications instead of playing them.
class TCountingSound : public ISoundPlayer
{
public:
    // The name of the sound file is ignored; the verdict compares the number of calls with the
    // number of updates answered without a fault.
    void PlaySound(const QString &) override { ++Plays; }
    int Plays = 0;
};

// The exchange stand-in in a process of its own, so that its memory and descriptors stay
// out of the figures.
class TStandin
{
public:
    TStandin(const QString &Program, const QString &Categories)
    {
        QStringList Arguments{QStringLiteral("--port"), QStringLiteral("0"),
                              QStringLiteral("--projects"), QStringLiteral("5")};
        if (!Categories.isEmpty())
            Arguments << QStringLiteral("--categories") << Categories;
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(Program, Arguments);
        if (!FProcess.waitForStarted(StandinWaitMs))
            Fail(QStringLiteral("cannot start %1").arg(Program));
        // Output may arrive in pieces, so the wait repeats until a whole line is there. The time
        // limit holds for each wait, not for the sum of them.
        while (!FProcess.canReadLine()) {
            if (!FProcess.waitForReadyRead(StandinWaitMs))
                Fail(QStringLiteral("%1 printed no address").arg(Program));
        }
        FSite = QString::fromUtf8(FProcess.readLine()).trimmed();
        const QUrl Url(FSite);
        // QUrl gives port -1 when the address names none, so the test covers that too. Control
        // connects to the local host only, and the feed must come from the same place.
        if (Url.host() != QStringLiteral("127.0.0.1") || Url.port() <= 0)
            Fail(QStringLiteral("%1 printed %2, not a local address").arg(Program, FSite));
        FPort = static_cast<quint16>(Url.port());
    }

    // Asks the process to end and kills it if it is still running after the wait. The last wait
    // collects a killed process; after a normal end it has nothing left to wait for.
    ~TStandin()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(StandinWaitMs))
            FProcess.kill();
        FProcess.waitForFinished(StandinWaitMs);
    }

    TStandin(const TStandin &) = delete;
    TStandin &operator=(const TStandin &) = delete;

    const QString &Site() const { return FSite; }

    // One control request; the stand-in answers and closes the connection.
    void Control(const QString &PathAndQuery) const
    {
        // A socket for each request, closed on return, so no control connection is open when
        // Measure counts the descriptors.
        QTcpSocket Socket;
        Socket.connectToHost(QHostAddress::LocalHost, FPort);
        if (!Socket.waitForConnected(StandinWaitMs))
            Fail(QStringLiteral("no connection to the stand-in: %1").arg(Socket.errorString()));
        // The path goes out as it is, so callers pass it already encoded for a URL. "Connection:
        // close" lets the end of the connection mark the end of the answer, and no length has to
        // be parsed.
        Socket.write("GET " + PathAndQuery.toLatin1() +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray Answer;
        while (Socket.state() == QAbstractSocket::ConnectedState &&
               Socket.waitForReadyRead(StandinWaitMs))
            Answer += Socket.readAll();
        // Bytes that came in together with the disconnect are still in the buffer when the loop
        // ends; without this read a short answer could look empty.
        Answer += Socket.readAll();
        if (!Answer.startsWith("HTTP/1.1 200"))
            Fail(QStringLiteral("the stand-in refused %1: %2")
                     .arg(PathAndQuery, QString::fromLatin1(Answer.left(Answer.indexOf('\r')))));
    }

private:
    QProcess FProcess;
    QString FSite;
    quint16 FPort = 0;
};

// The faults the exchange now and then answers with: a transfer cut off halfway and a
// missing page end the update quietly; an HTML page in place of the feed is an error.
enum class TFault
{
    None,
    Truncated,
    NotFound,
    NotAFeed,
};

// Takes the index of the update counted from 0. Each hundred has three faults: indexes 50, 75 and
// 90, then 150, 175 and 190. They lie apart, so a normal update follows each fault.
TFault FaultAt(int Update)
{
    switch (Update % 100) {
    case 50:
        return TFault::Truncated;
    case 75:
        return TFault::NotFound;
    case 90:
        return TFault::NotAFeed;
    default:
        return TFault::None;
    }
}

QString FaultMode(TFault Fault)
{
    switch (Fault) {
    case TFault::Truncated:
        return QStringLiteral("truncated");
    case TFault::NotFound:
        return QStringLiteral("404");
    case TFault::NotAFeed:
        return QStringLiteral("html");
    case TFault::None:
        break;
    }
    return QStringLiteral("none");
}

// Zero must not pass: the cycle and the clearing interval are used as divisors in the main loop,
// and the number of updates divides the elapsed time.
int PositiveOption(const QCommandLineParser &Parser, const QCommandLineOption &Option)
{
    bool Ok = false;
    const int Value = Parser.value(Option).toInt(&Ok);
    if (!Ok || Value < 1)
        Fail(QStringLiteral("--%1 wants a number of 1 or more").arg(Option.names().constFirst()));
    return Value;
}

// Memory is printed from both samples, before and after the deletion, but descriptors and threads
// only from the later one, which is also the one the verdict uses.
void PrintRow(const char *Label, int Update, int Held, const TSample &Before, const TSample &After)
{
    std::printf("%-10s %7d %6d %10lld %10lld %10lld %10lld %5d %8d\n", Label, Update, Held,
                static_cast<long long>(Before.RssKiB),
                static_cast<long long>(Before.HeapBytes / 1024),
                static_cast<long long>(After.RssKiB),
                static_cast<long long>(After.HeapBytes / 1024), After.Fds, After.Threads);
    // Output to a pipe or file is buffered in blocks; the flush makes each checkpoint visible
    // while a long run goes on.
    std::fflush(stdout);
}

// The allocator's per-thread caches hold freed blocks that it counts as in use, and they
// fill slowly over thousands of updates. Without them the heap in use is what the program
// holds. The setting is read when a process starts, so the soak starts itself anew with it.
void RunWithoutThreadCaches(char *argv[])
{
    const char *Tunables = std::getenv("GLIBC_TUNABLES");
    // This ends the restart: the new process finds the setting in its environment and goes on,
    // where it would otherwise start itself again without end.
    if (Tunables != nullptr && std::strstr(Tunables, "glibc.malloc.tcache_count=0") != nullptr)
        return;
    std::string Value = "glibc.malloc.tcache_count=0";
    // Settings already in the variable are kept. They are separated by colons, so "a=1" becomes
    // "a=1:glibc.malloc.tcache_count=0".
    if (Tunables != nullptr && *Tunables != '\0')
        Value = std::string(Tunables) + ':' + Value;
    setenv("GLIBC_TUNABLES", Value.c_str(), 1);
    // Replaces the process by the same program with the same arguments, wherever it was started
    // from. On success it does not return, so the lines below run only after a failure.
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "soak: cannot restart itself: %s\n", std::strerror(errno));
    std::exit(2);
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to be the first step: whatever ran before it would run twice, and QCoreApplication may
    // take arguments out of argv that the new process should still get.
    RunWithoutThreadCaches(argv);
    QCoreApplication App(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("soak"));

    QCommandLineParser Parser;
    Parser.setApplicationDescription(QStringLiteral(
        "Runs the feed update many times in one process against the exchange stand-in and\n"
        "prints memory, descriptors and projects held. Exits 1 when memory grew beyond the\n"
        "projects held, a descriptor stayed open, \"~.dat\" was left or a project was lost."));
    Parser.addHelpOption();
    const QCommandLineOption UpdatesOption(QStringLiteral("updates"),
                                           QStringLiteral("Number of updates."),
                                           QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption CycleOption(
        QStringLiteral("cycle"),
        QStringLiteral("Updates between two deletions of all projects held (one checkpoint)."),
        QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption FeedOption(
        QStringLiteral("clear-every"),
        QStringLiteral("Updates between two emptyings of the stand-in's feed."),
        QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption StandinOption(QStringLiteral("standin"),
                                           QStringLiteral("The exchange stand-in program."),
                                           QStringLiteral("file"), QStringLiteral(TN_STANDIN));
    const QCommandLineOption CategoriesOption(
        QStringLiteral("categories"),
        QStringLiteral("Category list; every category in it is watched."), QStringLiteral("file"),
        QStringLiteral(TN_CATEGORIES));
    Parser.addOptions({UpdatesOption, CycleOption, FeedOption, StandinOption, CategoriesOption});
    Parser.process(App);

    const int Updates = PositiveOption(Parser, UpdatesOption);
    const int Cycle = PositiveOption(Parser, CycleOption);
    const int ClearEvery = PositiveOption(Parser, FeedOption);

    QStringList Categories;
    try {
        Categories = LoadCategories(Parser.value(CategoriesOption));
    } catch (const EError &E) {
        Fail(E.Message());
    }
    TCategoryFilter Filter;
    for (const QString &Line : Categories)
        Filter.Keys.append(CategoryKeyOf(Line));
    Filter.Watched = [](int) { return true; };

    QTemporaryDir Folder;
    if (!Folder.isValid())
        Fail(QStringLiteral("cannot make a temporary folder"));
    const QString TempFile = QDir(Folder.path()).filePath(QStringLiteral("~.dat"));

    // Started before the services are filled, as the feed address holds the port it picked. Being
    // declared before Update, it also outlives it. It gets the same category list as the filter.
    const TStandin Standin(Parser.value(StandinOption), Parser.value(CategoriesOption));
    TCountingSound Sound;
    TProjectList Projects;
    TFeedUpdate::TServices Services;
    Services.TempFolder = Folder.path();
    // Only a name: no such file is made here, and the counting player does not open one. A real
    // file in this folder would be reported as left behind at the end.
    Services.SoundFile = QDir(Folder.path()).filePath(QStringLiteral("notify.wav"));
    Services.FeedUrl = FeedAddress(Standin.Site());
    Services.IsOnline = [] { return true; };
    Services.Sound = &Sound;
    TFeedUpdate Update(Projects, Filter, Services);
    int Shown = 0;
    QObject::connect(&Update, &TFeedUpdate::ShowProjects, [&Shown] { ++Shown; });

    std::printf("soak: %d updates against %s; the feed is emptied every %d updates, all projects "
                "held are deleted every %d\n",
                Updates, qUtf8Printable(Services.FeedUrl), ClearEvery, Cycle);
    std::printf("%-10s %7s %6s %10s %10s %10s %10s %5s %8s\n", "checkpoint", "update", "held",
                "rss_KiB", "heap_KiB", "rss_KiB", "heap_KiB", "fds", "threads");
    std::printf("%-10s %7s %6s %21s %21s\n", "", "", "", "(projects held)", "(after deletion)");

    // Taken before the first update and only printed; the verdict measures growth from the first
    // checkpoint instead.
    const TSample Start = Measure();
    PrintRow("start", 0, 0, Start, Start);

    QElapsedTimer Clock;
    Clock.start();
    // Matches the "--projects 5" that TStandin passes. The two have to change together, or the
    // count of lost projects is off by the difference.
    qint64 Posted = 5;
    qint64 Accepted = 0;
    int Faulted = 0;
    int NotAFeed = 0;
    int UnexpectedErrors = 0;
    int MissedErrors = 0;
    int TempLeft = 0;
    int Held = 0;
    int Deleted = 0;
    TSample Warm;
    TSample EndHeld;
    TSample End;
    int WarmHeld = 0;
    bool HaveWarm = false;
    bool LastFaulted = false;
    for (int I = 0; I < Updates; ++I) {
        // Projects posted during a fault stay on the feed until the next update takes them.
        if (I > 0 && I % ClearEvery == 0 && !LastFaulted)
            Standin.Control(QStringLiteral("/control/clear"));
        // Posts 1, 2, 3, 1 and so on, never none, so each update without a fault has something to
        // add and the count of sounds and shows can be checked. The default 10000 updates post
        // 19999 projects, 20004 with the first 5.
        const int New = 1 + I % 3;
        Standin.Control(QStringLiteral("/control/add?n=%1").arg(New));
        Posted += New;
        // The last update is always free of faults, so projects held back by an earlier fault can
        // still be accepted before the totals are compared.
        const TFault Fault = I + 1 == Updates ? TFault::None : FaultAt(I);
        if (Fault != TFault::None) {
            Standin.Control(QStringLiteral("/control/fault?mode=%1").arg(FaultMode(Fault)));
            ++Faulted;
        }

        const int Before = Projects.Count();
        bool Failed = false;
        try {
            Update.UpdateAction();
        } catch (const EError &E) {
            Failed = true;
            // The error of a page that is no feed is expected and not counted. Others are all
            // counted, but only the first is printed, as the count is still 0 then.
            if (Fault != TFault::NotAFeed && UnexpectedErrors++ == 0)
                std::fprintf(stderr, "soak: update %d failed: %s\n", I + 1,
                             qUtf8Printable(E.Message()));
        }
        if (Fault == TFault::NotAFeed) {
            ++NotAFeed;
            if (!Failed)
                ++MissedErrors;
        }
        // Set back at once, so that the fault meets this one update and not the next.
        if (Fault != TFault::None)
            Standin.Control(QStringLiteral("/control/fault?mode=none"));
        // Puts off a clearing that is due right after a fault. With --clear-every 17 the one at
        // index 51 is skipped, since index 50 was cut off, and the next comes at 68.
        LastFaulted = Fault != TFault::None;
        // Counted before the deletions below, which would otherwise lower the number of accepted
        // projects.
        Accepted += Projects.Count() - Before;
        if (QFile::exists(TempFile))
            ++TempLeft;

        // The window shows the newest project, which marks it viewed; now and then the user
        // deletes the project on display.
        if (!Projects.IsEmpty()) {
            Projects.At(0).Viewed = true;
            if (I % 7 == 6) {
                Projects.Delete(0);
                ++Deleted;
            }
        }

        // The end of the run is a checkpoint even in the middle of a cycle: 1200 updates with a
        // cycle of 500 give checkpoints at 500, 1000 and 1200.
        if ((I + 1) % Cycle == 0 || I + 1 == Updates) {
            Held = Projects.Count();
            const TSample WithProjects = Measure();
            // "Delete viewed", then the rest.
            Projects.DeleteProjects(true);
            // With the list emptied, the next sample can be compared with those of other
            // checkpoints, however many projects each of them held.
            Projects.DeleteProjects(false);
            const TSample Cleared = Measure();
            PrintRow(I + 1 == Updates ? "end" : "cycle", I + 1, Held, WithProjects, Cleared);
            // The first checkpoint is the baseline, so caches filled during the first cycle do not
            // count as growth. When the run is no longer than one cycle, Warm and End are the same
            // sample and the growth is 0.
            if (!HaveWarm) {
                Warm = Cleared;
                WarmHeld = Held;
                HaveWarm = true;
            }
            EndHeld = WithProjects;
            End = Cleared;
        }
    }
    // Covers the whole loop, control requests and checkpoints included, so the time per update
    // printed below is more than that of UpdateAction alone.
    const qint64 Ms = Clock.elapsed();

    // Listed while the temporary folder still exists; it is removed when Folder goes out of scope.
    // Hidden and system entries are included, so that no kind of leftover is passed over.
    const QStringList Left =
        QDir(Folder.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const qint64 HeapGrowth = End.HeapBytes - Warm.HeapBytes;
    const qint64 RssGrowth = End.RssKiB - Warm.RssKiB;
    // Above 0 when posted projects never arrived, below 0 when some were taken more than once. The
    // verdict accepts neither.
    const qint64 Lost = Posted - Accepted;

    std::printf("\n%d updates in %.1f s (%.2f ms each)\n", Updates, static_cast<double>(Ms) / 1000,
                static_cast<double>(Ms) / Updates);
    std::printf("start: rss %lld KiB, fds %d, threads %d, projects 0\n",
                static_cast<long long>(Start.RssKiB), Start.Fds, Start.Threads);
    std::printf("after the first cycle: rss %lld KiB, heap %lld KiB, fds %d, threads %d, "
                "projects 0 (%d held before the deletion)\n",
                static_cast<long long>(Warm.RssKiB), static_cast<long long>(Warm.HeapBytes / 1024),
                Warm.Fds, Warm.Threads, WarmHeld);
    std::printf("end: rss %lld KiB, heap %lld KiB, fds %d, threads %d, projects 0 (%d held "
                "before the deletion)\n",
                static_cast<long long>(End.RssKiB), static_cast<long long>(End.HeapBytes / 1024),
                End.Fds, End.Threads, Held);
    // The divisor is the number of updates since the baseline, 9500 by default, so growth of 19000
    // bytes prints as 2.00 per update. qMax keeps it at 1 or more when the run is no longer than a
    // cycle.
    std::printf("growth from the first cycle to the end with no project held: rss %+lld KiB, "
                "heap %+lld bytes (%.2f bytes per update)\n",
                static_cast<long long>(RssGrowth), static_cast<long long>(HeapGrowth),
                static_cast<double>(HeapGrowth) / qMax(1, Updates - Cycle));
    // The allocator keeps the freed pages, so only the heap in use tells what a project costs.
    if (Held > 0)
        std::printf("heap per project held: %lld bytes\n",
                    static_cast<long long>((EndHeld.HeapBytes - End.HeapBytes) / Held));
    std::printf("projects posted %lld (the 5 on the feed at start included), accepted %lld, "
                "deleted one by one %d; sounds %d, shown %d times\n",
                static_cast<long long>(Posted), static_cast<long long>(Accepted), Deleted,
                Sound.Plays, Shown);
    std::printf("updates answered with a fault %d (%d of them no feed at all: errors %d, as "
                "expected %d); other errors %d\n",
                Faulted, NotAFeed, NotAFeed - MissedErrors, NotAFeed, UnexpectedErrors);
    std::printf("\"~.dat\" present after %d updates; files left in the program folder: %lld%s%s\n",
                TempLeft, static_cast<long long>(Left.size()), Left.isEmpty() ? "" : ": ",
                qUtf8Printable(Left.join(QStringLiteral(", "))));

    // Each test adds its own text and none ends the search, so the verdict names all that failed
    // in one run.
    QStringList Faults;
    // Only growth counts; a heap that shrank gives a negative number and passes.
    if (HeapGrowth > HeapSlackBytes)
        Faults << QStringLiteral("the heap grew by %1 bytes").arg(HeapGrowth);
    if (RssGrowth > RssSlackKiB)
        Faults << QStringLiteral("resident memory grew by %1 KiB").arg(RssGrowth);
    // Tested for equality, without slack: unlike memory, the number of descriptors has to be the
    // same at both checkpoints, and fewer is reported too.
    if (End.Fds != Warm.Fds)
        Faults << QStringLiteral("%1 descriptors open, %2 after the first cycle")
                      .arg(End.Fds)
                      .arg(Warm.Fds);
    if (End.Threads != Warm.Threads)
        Faults << QStringLiteral("%1 threads, %2 after the first cycle")
                      .arg(End.Threads)
                      .arg(Warm.Threads);
    if (TempLeft != 0 || !Left.isEmpty())
        Faults << QStringLiteral("files left behind");
    if (UnexpectedErrors != 0)
        Faults << QStringLiteral("%1 updates failed").arg(UnexpectedErrors);
    if (MissedErrors != 0)
        Faults << QStringLiteral("%1 pages that are no feed were taken without an error")
                      .arg(MissedErrors);
    if (Lost != 0)
        Faults << QStringLiteral("%1 posted projects were not accepted").arg(Lost);
    // An update without a fault must give exactly one sound and one show, however many projects it
    // added, and a faulted one neither. The default run has 300 faults, so 9700 of each are
    // expected.
    if (Sound.Plays != Updates - Faulted || Shown != Updates - Faulted)
        Faults << QStringLiteral("%1 sounds and %2 shows for %3 updates that added projects")
                      .arg(Sound.Plays)
                      .arg(Shown)
                      .arg(Updates - Faulted);
    if (Faults.isEmpty()) {
        std::printf("verdict: ok\n");
        return 0;
    }
    std::printf("verdict: FAIL: %s\n", qUtf8Printable(Faults.join(QStringLiteral("; "))));
    return 1;
}
