// The program entry: the application, the program with its start-up, the About box and the
// message loop.

#include "about/AboutDialog.h"
#include "app/CommandLine.h"
#include "app/Notifier.h"
#include "app/Program.h"
#include "app/SingleInstance.h"
#include "base/Error.h"
#include "desktop/AttentionWatch.h"
#include "desktop/DesktopNotifications.h"
#include "desktop/DesktopServices.h"
#include "desktop/Platform.h"
#include "desktop/SessionBus.h"
#include "desktop/TrayHostWatch.h"
#include "feed/Download.h"
#include "settings/ProgramFiles.h"
#include "window/Artwork.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char *argv[])
{
    // --help, --version and a mistake answer before anything starts: no display is needed,
    // no file is touched and a running program is not woken.
    if (const std::optional<int> Status = AnswerCommandLine(argc, argv)) {
        return *Status;
    }
    PreferX11OnWayland(argc, argv);
    // The runtime folder is judged before Qt starts, which makes a missing one itself.
    const TProgramEnvironment Environment = TProgramEnvironment::FromSystem();
    const TRuntimeChoice Runtime = ChooseRuntimeFolder(Environment, SocketFitsIn);
    QApplication App(argc, argv);
    // The program lives in the tray: closing a dialog or the window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    const QString ProgramPath = QCoreApplication::applicationFilePath();

    // One program per settings file: a later start has the running one show its window and
    // ends before it makes a tray icon or touches a file. The owner serves later starts from
    // its event loop, which first runs while the first poll fetches the feed, so a start
    // during that poll shows the window as a click on the tray icon would then.
    TSingleInstance Instance(ProgramSettingsFile(ProgramPath), Runtime.Folder,
                             {CacheFolder(Environment)});
    switch (Instance.Claim()) {
    case TSingleInstance::TClaim::HandedOver:
        return EXIT_SUCCESS;
    case TSingleInstance::TClaim::NoAnswer:
        std::fprintf(stderr,
                     "The program already runs for this settings file (it holds %s) but does "
                     "not answer.\n",
                     qUtf8Printable(Instance.LockFileName()));
        return EXIT_FAILURE;
    case TSingleInstance::TClaim::Unguarded: {
        QStringList Reasons = Runtime.Refused;
        if (!Instance.Problem().isEmpty()) {
            Reasons.append(Instance.Problem());
        }
        std::fprintf(stderr, "%s\n", qUtf8Printable(UnguardedMessage(Reasons)));
        break;
    }
    case TSingleInstance::TClaim::Owner:
        break;
    }

    // The end-to-end tests' shorter limits of the desktop's answers: the session bus's
    // greeting and the first question about do-not-disturb wait that long at most, and a
    // question is given up after five times that.
    TAnswerLimits AnswerLimits;
    const int TestAnswerMs = qEnvironmentVariableIntValue("TN_TEST_ANSWER_MS");
    if (TestAnswerMs >= 1000 && TestAnswerMs < AnswerLimits.FirstHoldMs) {
        AnswerLimits = {TestAnswerMs, 5 * TestAnswerMs};
    }
    // Before anything of the program or of Qt asks for the session bus.
    if (const QString Silent = LeaveSilentSessionBus(AnswerLimits.FirstHoldMs); !Silent.isEmpty()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(Silent));
    }

    QTranslator QtTexts;
    LoadQtTranslation(QtTexts);
    const QString Title = ApplicationTitle(ProgramPath);
    QCoreApplication::setApplicationName(Title);
    QApplication::setWindowIcon(ProgramIcon());

    TMessageBoxes Dialogs;
    TDesktopUrls Urls;
    TSoundEffectPlayer Sound;
    SetErrorReport([&Dialogs, Title](const QString &Text) { Dialogs.ShowError(Text, Title); });

    TServices Services;
    Services.ProgramPath = ProgramPath;
    Services.Dialogs = &Dialogs;
    Services.Urls = &Urls;
    Services.Sound = &Sound;
    Services.IsOnline = [] { return IsOnline(); };
    // The end-to-end tests' shorter poll interval; never under a second, so that no value
    // makes the program hammer the exchange.
    const int TestPollIntervalMs = qEnvironmentVariableIntValue("TN_TEST_POLL_INTERVAL_MS");
    Services.PollIntervalMs = TestPollIntervalMs >= 1000 ? TestPollIntervalMs : 0;
    // Their shorter deadline of a download, also from a second up.
    const int TestDeadlineMs = qEnvironmentVariableIntValue("TN_TEST_DOWNLOAD_DEADLINE_MS");
    if (TestDeadlineMs >= 1000 && TestDeadlineMs < Services.DownloadLimits.DeadlineMs) {
        Services.DownloadLimits.DeadlineMs = TestDeadlineMs;
    }
    Services.WatchAttention = [AnswerLimits](TAnnouncementHold &Hold, QObject *Owner) {
        WatchDesktopAttention(Hold, Owner, AnswerLimits);
    };
    Services.WatchTrays = [](QObject *Owner) { return TTrayHostWatch::ForThisDesktop(Owner); };
    // Where the pop-up would take the keyboard as it comes up, the desktop's notification
    // service tells of new projects.
    if (ShowingTakesTheKeyboard(QGuiApplication::platformName())) {
        Services.Announcements = [](QObject *Owner) {
            return new TDesktopNotifications(QDBusConnection::sessionBus(),
                                             QCoreApplication::applicationName(),
                                             ProgramDesktopEntry(), Owner);
        };
    }

    TNotifier Notifier(Services);
    QObject::connect(&Instance, &TSingleInstance::ShowRequested, Notifier.Actions().ShowProjects,
                     &QAction::trigger);
    // The end of the program ends the message loop; before the message loop runs (the user
    // chose the exit command while the first poll was fetching the feed) the entry ends it.
    bool Closed = false;
    QObject::connect(&Notifier, &TNotifier::Closed, &App, [&Closed] {
        Closed = true;
        // Every event loop ends, those of open boxes and of a download too.
        QCoreApplication::exit(EXIT_SUCCESS);
    });
    // The session or the terminal stops the program: later starts no longer reach it, its
    // boxes and dialogs close unanswered, and it ends as at the session's end. This works
    // before the message loop too, during the first poll or a start-up error box.
    TStopSignals Stop;
    QObject::connect(&Stop, &TStopSignals::Received, &Notifier, [&Instance, &Dialogs, &Notifier] {
        Instance.Release();
        Dialogs.EndAll();
        Notifier.EndSession();
    });

    if (!Notifier.Start()) {
        return EXIT_FAILURE;
    }
    if (Closed) {
        return EXIT_SUCCESS;
    }
    TAboutDialog About(&Urls);
    Notifier.SetAboutDialog(&About);
    return QApplication::exec();
}
