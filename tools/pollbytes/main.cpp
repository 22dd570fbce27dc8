// What a poll costs on the wire: the update asks the exchange stand-in (in this process) for
// its feed as the program does, once in full, then unchanged, then after a new project and
// unchanged again, and prints the bytes of each answer and request as the stand-in counted
// them (status line, headers and body; TCP and IP add their own).

#include "base/Error.h"
#include "feed/FeedUpdate.h"
#include "settings/Categories.h"
#include "settings/Site.h"
#include "tools/standin/StandinFeed.h"
#include "tools/standin/StandinServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Ends the run with status 2. As the compiler knows that it never returns, the code after a failed
// check needs no else branch.
[[noreturn]] void Fail(const QString &Message)
{
    std::fprintf(stderr, "pollbytes: %s\n", qUtf8Printable(Message));
    std::exit(2);
}

// The update is handed a sound player in its services; this one does nothing, so the polls run
// without a sound.
class TSilent : public ISoundPlayer
{
public:
    void PlaySound(const QString &) override {}
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication App(argc, argv);
    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        QStringLiteral("Prints the bytes of a poll of the whole feed and of an unchanged one."));
    Parser.addHelpOption();
    const QCommandLineOption ProjectsOption(QStringLiteral("projects"),
                                            QStringLiteral("Projects on the feed."),
                                            QStringLiteral("n"), QStringLiteral("50"));
    Parser.addOption(ProjectsOption);
    Parser.process(App);
    bool Ok = false;
    const int Count = Parser.value(ProjectsOption).toInt(&Ok);
    // Text that is no number leaves Ok false, while "0" and "-3" parse well and are caught by the
    // range test.
    if (!Ok || Count < 1)
        Fail(QStringLiteral("--projects wants a number of 1 or more"));

    QFile CategoriesFile(QStringLiteral(TN_CATEGORIES));
    if (!CategoriesFile.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read %1").arg(CategoriesFile.fileName()));
    TStandinFeed Feed(ParseStandinCategories(CategoriesFile.readAll()), {});
    TStandinServer Server(Feed);
    // Port 0 lets the system pick a free port, so the address is known only from here on;
    // FeedAddress(Server.Site()) has to come after this call.
    if (!Server.Listen(0))
        Fail(QStringLiteral("cannot listen on 127.0.0.1"));
    Feed.AddHistory(Count);

    TCategoryFilter Filter;
    try {
        for (const QString &Line : LoadCategories(QStringLiteral(TN_CATEGORIES)))
            Filter.Keys.append(CategoryKeyOf(Line));
    } catch (const EError &E) {
        Fail(E.Message());
    }
    Filter.Watched = [](int) { return true; };
    QTemporaryDir Folder;
    if (!Folder.isValid())
        Fail(QStringLiteral("cannot make a temporary folder"));
    TSilent Sound;
    TProjectList Projects;
    TFeedUpdate::TServices Services;
    Services.TempFolder = Folder.path();
    Services.FeedUrl = FeedAddress(Server.Site());
    Services.IsOnline = [] { return true; };
    Services.Sound = &Sound;
    TFeedUpdate Update(Projects, Filter, Services);

    const char *const Polls[] = {"first poll, the whole feed", "unchanged feed",
                                 "after one new project", "unchanged feed"};
    std::printf("polls of the stand-in's feed of %d projects (%s)\n", Count,
                qUtf8Printable(Services.FeedUrl));
    std::printf("%-28s %6s %14s %14s %9s\n", "poll", "status", "bytes received", "bytes sent",
                "projects");
    // The labels in Polls follow the rounds: the project added at I == 2 belongs to "after one new
    // project", and the last round finds the feed as that one left it. One Update and one project
    // list serve all four.
    for (int I = 0; I < 4; ++I) {
        if (I == 2)
            Feed.AddNew();
        try {
            Update.UpdateAction();
        } catch (const EError &E) {
            Fail(E.Message());
        }
        // Each poll must leave exactly one more answer, 1 after the first and 4 after the last;
        // only then is constLast() the answer to this round.
        if (Server.FeedAnswers().size() != I + 1)
            Fail(QStringLiteral("the update did not ask for the feed"));
        const TStandinServer::TFeedAnswer &Answer = Server.FeedAnswers().constLast();
        std::printf("%-28s %6d %14lld %14lld %9d\n", Polls[I], Answer.Status,
                    static_cast<long long>(Answer.Bytes),
                    static_cast<long long>(Answer.RequestBytes),
                    static_cast<int>(Projects.Count()));
    }
    // Taken after the loop, so this body already holds the project added before the third poll.
    const QByteArray Body = Feed.Rss();
    std::printf("the feed's body: %lld bytes; compressed (deflate, as gzip would) about %lld\n",
                static_cast<long long>(Body.size()),
                static_cast<long long>(qCompress(Body, 9).size() - 4));
    return 0;
}
