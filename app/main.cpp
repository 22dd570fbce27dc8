// The program entry: the application, the main window with its start-up, the About box and
// the message loop.

#include "about/About.h"
#include "app/AttentionWatch.h"
#include "app/CommandLine.h"
#include "app/DesktopServices.h"
#include "app/Program.h"
#include "app/SingleInstance.h"
#include "app/TrayHostWatch.h"
#include "app/Unit1.h"
#include "feed/Download.h"
#include "feed/Error.h"
#include "settings/ProgramFiles.h"
#include "window/Artwork.h"
#include "window/Platform.h"

#include <QApplication>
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
    const QString Runtime = RuntimeFolder(Environment);
    QApplication App(argc, argv);
    // The program lives in the tray: closing a dialog or the window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    const QString ProgramPath = QCoreApplication::applicationFilePath();

    // One program per settings file: a later start has the running one show its window and
    // ends before it makes a tray icon or touches a file. The owner serves later starts from
    // its event loop, which first runs while the first poll fetches the feed, so a start
    // during that poll shows the window as a click on the tray icon would then.
    MakePrivateFolder(Runtime);
    TSingleInstance Instance(ProgramSettingsFile(ProgramPath), Runtime, {CacheFolder(Environment)});
    switch (Instance.Claim()) {
    case TSingleInstance::TClaim::HandedOver:
        return EXIT_SUCCESS;
    case TSingleInstance::TClaim::NoAnswer:
        std::fputs("The program already runs for this settings file but does not answer.\n",
                   stderr);
        return EXIT_FAILURE;
    case TSingleInstance::TClaim::Unguarded:
        std::fputs("No private runtime folder with a path short enough for a socket: a second "
                   "start would not be noticed.\n",
                   stderr);
        break;
    case TSingleInstance::TClaim::Owner:
        break;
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
    Services.WatchAttention = WatchDesktopAttention;
    Services.WatchTrays = [](QObject *Owner) { return TTrayHostWatch::ForThisDesktop(Owner); };

    TForm1 Form1(Services);
    QObject::connect(&Instance, &TSingleInstance::ShowRequested, Form1.ShowProjectsAction,
                     &QAction::trigger);
    // Closing the window ends the program; before the message loop runs (the user chose
    // the exit command while the first poll was fetching the feed) the entry ends it.
    bool Closed = false;
    QObject::connect(&Form1, &TForm1::Closed, &App, [&Closed] {
        Closed = true;
        // Every event loop ends, those of open boxes and of a download too.
        QCoreApplication::exit(EXIT_SUCCESS);
    });
    // The session or the terminal stops the program: later starts no longer reach it, its
    // boxes and dialogs close unanswered, and the window ends as at the session's end. This
    // works before the message loop too, during the first poll or a start-up error box.
    TStopSignals Stop;
    QObject::connect(&Stop, &TStopSignals::Received, &Form1, [&Instance, &Dialogs, &Form1] {
        Instance.Release();
        Dialogs.EndAll();
        Form1.EndSession();
    });

    if (!Form1.FormCreate()) {
        return EXIT_FAILURE;
    }
    if (Closed) {
        return EXIT_SUCCESS;
    }
    TFrmAbout FrmAbout(&Urls);
    Form1.SetAboutDialog(&FrmAbout);
    return QApplication::exec();
}
