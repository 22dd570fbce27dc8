// The exchange stand-in: serves the exchange's feed of new projects from 127.0.0.1, so the
// notifier can be shown, tested and measured without the real site.

#include "StandinFeed.h"
#include "StandinServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// Callers rely on this not returning: they go on to use the value they have just checked. Bad
// options and files that cannot be read or written all end with status 2.
[[noreturn]] void Fail(const QString &Message)
{
    std::fprintf(stderr, "tarvolink-standin: %s\n", qUtf8Printable(Message));
    std::exit(2);
}

// Keeps order and duplicates and skips empty parts: "3, 7,,3" gives 3, 7, 3. Without
// --use-categories the text is empty and so is the list. A part that is not a number ends the
// program.
QList<int> ParseIds(const QString &Text)
{
    QList<int> Ids;
    for (const QString &Part : Text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool Ok = false;
        const int Id = Part.trimmed().toInt(&Ok);
        if (!Ok)
            Fail(QStringLiteral("not a category id: %1").arg(Part));
        Ids.append(Id);
    }
    return Ids;
}

// Name comes without its dashes, as the message adds them. An option not given yields its default
// text, which passes the same check; "3s", an empty value or a number too large for int is
// refused.
int NonNegative(const QCommandLineParser &Parser, const QString &Name)
{
    bool Ok = false;
    const int Value = Parser.value(Name).toInt(&Ok);
    if (!Ok || Value < 0)
        Fail(QStringLiteral("--%1 wants a number of 0 or more").arg(Name));
    return Value;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication App(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvolink-standin"));

    QCommandLineParser Parser;
    // The modes and parameters here are typed by hand, so they must be kept in step with
    // FaultNames and TStandinServer::Control.
    Parser.setApplicationDescription(QStringLiteral(
        "Serves the exchange's feed of new projects on 127.0.0.1 and prints its address.\n\n"
        "The feed carries an ETag and a Last-Modified and is answered 304 to a request whose\n"
        "If-None-Match or If-Modified-Since says it is unchanged.\n\n"
        "Control requests (GET or POST):\n"
        "  /control/fault?mode=M[&slow-ms=N][&trickle-ms=N][&retry-after=V]\n"
        "                                     answer the feed with a fault, or mode=none\n"
        "  /control/add?n=N[&category=ID][&sub=ID][&title=T][&link=L][&budget=B][&text=X]"
        "[&date=D][&repeat=R]\n"
        "                                     put N new projects on top of the feed; with\n"
        "                                     repeat=R the text is X, R times over\n"
        "  /control/clear                     empty the feed\n"
        "  /control/state                     port, fault, feed requests, the feed's answers\n"
        "                                     (status, bytes, validators asked with) and\n"
        "                                     projects (JSON)\n"
        "  /control/log                       one line per request: ms, method, path\n"
        "Fault modes: none 404 500 401 html truncated slow trickle redirect empty 429 503\n"
        "(slow: the feed in ten pieces over slow-ms; trickle: one byte every trickle-ms; the\n"
        "last two with Retry-After: V, seconds or an HTTP date; none when V is empty)"));
    Parser.addHelpOption();
    const QCommandLineOption PortOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption PortFileOption(
        QStringLiteral("port-file"), QStringLiteral("Also write the port number to this file."),
        QStringLiteral("file"));
    const QCommandLineOption ProjectsOption(
        QStringLiteral("projects"), QStringLiteral("Number of projects on the feed at start."),
        QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption AddEveryOption(
        QStringLiteral("add-every"),
        QStringLiteral("Post a new project every N seconds (0: never)."), QStringLiteral("seconds"),
        QStringLiteral("0"));
    const QCommandLineOption CategoriesOption(
        QStringLiteral("categories"),
        QStringLiteral("Category list (name=id lines, UTF-8); the sample list by default."),
        QStringLiteral("file"));
    const QCommandLineOption UseOption(
        QStringLiteral("use-categories"),
        QStringLiteral("Comma-separated category ids the made-up projects take turns in."),
        QStringLiteral("ids"));
    const QCommandLineOption FaultOption(QStringLiteral("fault"),
                                         QStringLiteral("Fault mode at start."),
                                         QStringLiteral("mode"), QStringLiteral("none"));
    const QCommandLineOption SlowOption(
        QStringLiteral("slow-ms"),
        QStringLiteral("How long the slow fault takes to deliver the feed."), QStringLiteral("ms"),
        QStringLiteral("3000"));
    const QCommandLineOption TrickleOption(
        QStringLiteral("trickle-ms"),
        QStringLiteral("How long the trickle fault waits between two bytes of the feed."),
        QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption RetryAfterOption(
        QStringLiteral("retry-after"),
        QStringLiteral("The Retry-After of the 429 and 503 faults: seconds or an HTTP date."),
        QStringLiteral("value"), QStringLiteral("120"));
    Parser.addOptions({PortOption, PortFileOption, ProjectsOption, AddEveryOption, CategoriesOption,
                       UseOption, FaultOption, SlowOption, TrickleOption, RetryAfterOption});
    // Handles --help and unknown options by ending the program, so the code below sees only
    // options declared above.
    Parser.process(App);

    // The path starting with ":/" is a Qt resource built into the program, so the default list
    // needs no file on disk.
    QFile CategoriesFile(Parser.isSet(CategoriesOption)
                             ? Parser.value(CategoriesOption)
                             : QStringLiteral(":/standin/categories.txt"));
    if (!CategoriesFile.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read %1").arg(CategoriesFile.fileName()));
    TStandinFeed Feed(ParseStandinCategories(CategoriesFile.readAll()),
                      ParseIds(Parser.value(UseOption)));

    // Checked before the server opens its port, so a mistyped mode ends the program without ever
    // listening.
    TFeedFault Fault = TFeedFault::None;
    if (!FaultFromName(Parser.value(FaultOption), Fault))
        Fail(QStringLiteral("unknown fault mode %1").arg(Parser.value(FaultOption)));

    bool PortOk = false;
    const uint Port = Parser.value(PortOption).toUInt(&PortOk);
    // The range check must come before the cast to quint16: 65536 would turn into 0 and quietly
    // pick a free port.
    if (!PortOk || Port > 65535)
        Fail(QStringLiteral("--port wants a number from 0 to 65535"));

    // Declared after Feed, which it refers to, and so destroyed before it.
    TStandinServer Server(Feed);
    // Comes before AddHistory because Listen gives the feed its site address, which is unknown
    // until the port is bound.
    if (!Server.Listen(static_cast<quint16>(Port)))
        Fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(Port));
    Server.SetFault(Fault);
    // The same minimums as in /control/fault, so 0 is accepted but becomes 10 ms here and 1 ms for
    // the trickle.
    Server.SetSlowMs(qMax(10, NonNegative(Parser, SlowOption.names().constFirst())));
    Server.SetTrickleMs(qMax(1, NonNegative(Parser, TrickleOption.names().constFirst())));
    Server.SetRetryAfter(Parser.value(RetryAfterOption).toLatin1());
    // Although the timer starts here, it cannot fire before exec(), so the starting projects below
    // are in place before the first timed one.
    Server.SetAddEvery(NonNegative(Parser, AddEveryOption.names().constFirst()));
    Feed.AddHistory(NonNegative(Parser, ProjectsOption.names().constFirst()));

    if (Parser.isSet(PortFileOption)) {
        // QSaveFile writes to a temporary file and puts it in place on commit, so a script waiting
        // for the file does not read half a number. The port is already bound by now, and Port()
        // gives the real one even when 0 was asked for.
        QSaveFile PortFile(Parser.value(PortFileOption));
        if (!PortFile.open(QIODevice::WriteOnly) ||
            PortFile.write(QByteArray::number(Server.Port()) + '\n') < 0 || !PortFile.commit())
            Fail(QStringLiteral("cannot write %1").arg(Parser.value(PortFileOption)));
    }
    std::printf("%s\n", qUtf8Printable(Server.Site()));
    // Output to a pipe is buffered and exec() keeps running, so without the flush a parent process
    // could wait for the address indefinitely.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
