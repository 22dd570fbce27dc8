// The program entry: the application, the main window with its start-up, the About box and
// the message loop.

#include "about/About.h"
#include "app/DesktopServices.h"
#include "app/Program.h"
#include "app/Unit1.h"
#include "feed/Download.h"
#include "feed/Error.h"
#include "window/Artwork.h"
#include "window/Platform.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char *argv[])
{
    PreferX11OnWayland(argc, argv);
    QApplication App(argc, argv);
    // The program lives in the tray: closing a dialog or the window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    const QString ProgramPath = QCoreApplication::applicationFilePath();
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
    // The end-to-end tests' shorter poll interval.
    Services.PollIntervalMs = qEnvironmentVariableIntValue("TN_TEST_POLL_INTERVAL_MS");

    TForm1 Form1(Services);
    // Closing the window ends the program; before the message loop runs (the user chose
    // the exit command while the first poll was fetching the feed) the entry ends it.
    bool Closed = false;
    QObject::connect(&Form1, &TForm1::Closed, &App, [&Closed] {
        Closed = true;
        QCoreApplication::quit();
    });
    TStopSignals Stop;
    QObject::connect(&Stop, &TStopSignals::Received, &Form1, &TForm1::EndSession);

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
