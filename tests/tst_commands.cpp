// The tray icon and its menu, the commands behind it, the exit question and the end of the
// session.

#include "AppHarness.h"

#include "feed/AnnouncementHold.h"

#include "about/AboutDialog.h"
#include "desktop/TrayIcon.h"
#include "settings/IniFile.h"
#include "settings/OptionsDialog.h"
#include "tests/support/HttpServer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest>

namespace {

const QByteArray FeedPath = "/rss/projects.rss";
// Compared letter for letter with the text of the box, so a change of the wording in the program
// needs the same change here.
const QString ExitQuestion = QStringLiteral(
    "Закрыв программу Вы больше не будете получать инфромацию о новых проектах. Продолжить?");

// The project is in category 5, the one TStarted's settings mark as watched, so a poll that reads
// this feed keeps it.
QByteArray OneProject(const QString &Link, const QString &PubDate)
{
    return FeedOf({{QStringLiteral("Проект"), Link, PubDate, QStringLiteral("5")}});
}

// A started program whose first poll found nothing: the feed is served with 404, or the
// system says it is offline and the poll fetches nothing.
struct TStarted
{
    // Everything the program reads at its start has to be in place before Start: the online
    // answer, the category file and the settings. If the server cannot listen, Ok stays false and
    // Notifier stays null, so each test checks Ok before it touches anything else.
    explicit TStarted(bool Online = true)
    {
        if (!Server.Listen()) {
            return;
        }
        // Online is captured by value because the function is called after this constructor has
        // returned.
        Program.Services.IsOnline = [Online] { return Online; };
        Program.WriteCategories("Сайты под ключ=5\nДизайн=7\n");
        // Category 5 has index 0 and is watched; category 7 has index 1 and is not. Tests that
        // mark index 1 rely on this.
        Program.WriteIni(Server.Url(QString()), "[Options]\ncategory_id_5=1\n");
        bool Started = false;
        Notifier = Program.Start(&Started);
        Ok = Started;
    }

    // Members are destroyed in reverse order: the notifier goes first, while the folder with its
    // services and the server still exist.
    THttpServer Server;
    TProgramFolder Program;
    std::unique_ptr<TNotifier> Notifier;
    bool Ok = false;
};

// Makes a project for tests that put records into the list themselves, without a feed. The link
// serves as the title too and tells the records apart; the list takes over ownership.
std::unique_ptr<TProjectInfo> Project(const QString &Link, bool Viewed)
{
    auto Record = std::make_unique<TProjectInfo>();
    Record->Title = Link;
    Record->Link = Link;
    Record->Viewed = Viewed;
    return Record;
}

} // namespace

// Each test starts a program of its own with its own server and folder, so no state passes from
// one to the next. Commands are given by triggering the notifier's actions, as the menu does.
// Dialogs and question boxes go to a recorder in place of the screen, and sounds are recorded as
// well.
class TCommandsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuItemsInOrder();
    void actionList();
    void trayIcon();
    void trayClickShowsProjects();
    void rightClickOnTheWindow_data();
    void rightClickOnTheWindow();
    void exitQuestion_data();
    void exitQuestion();
    void exitStoresWindowPlace();
    void sessionQueryStopsTheQuestion();
    void endSessionClosesWithoutAsking_data();
    void endSessionClosesWithoutAsking();
    void endSessionWhileTheQuestionIsOpen();
    void endSessionWhileADialogIsOpen_data();
    void endSessionWhileADialogIsOpen();
    void releaseData();
    void deleteViewedProjects();
    void menuUpdateSkipsConnectionTestAndTimer();
    void menuUpdateErrorGoesToReport();
    void timedPollErrorGoesToReport();
    void commandsDuringFirstPoll();
    void exitDuringFirstPoll();
    void optionsAndAboutShownOnce();
    void categoryTickedCountsAtTheNextPoll();
    void heldAtStart_data();
    void heldAtStart();
};

void TCommandsTest::menuItemsInOrder()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    const QList<QAction *> Items = Run.Notifier->TrayMenu()->actions();
    QStringList Captions;
    for (const QAction *Item : Items) {
        Captions.append(Item->isSeparator() ? QStringLiteral("-") : Item->text());
        QVERIFY(Item->icon().isNull());
        QVERIFY(Item->shortcut().isEmpty());
        QVERIFY(Item->shortcuts().isEmpty());
    }
    QCOMPARE(Captions, QStringList({QStringLiteral("Показать проекты"),
                                    QStringLiteral("Удалить просмотренные проекты"),
                                    QStringLiteral("Обновить данные"), QStringLiteral("Настройки"),
                                    QStringLiteral("-"), QStringLiteral("О программе..."),
                                    QStringLiteral("-"), QStringLiteral("Выйти из программы")}));
    const TNotifier &Notifier = *Run.Notifier;
    // The menu must hold the very same action objects, not just equal captions, because the other
    // tests trigger the actions directly and take that for a choice in the menu. Separators count
    // as entries, so About is at 5 and Exit at 7.
    QCOMPARE(Items.at(0), Notifier.Actions().ShowProjects);
    QCOMPARE(Items.at(1), Notifier.Actions().DeleteViewed);
    QCOMPARE(Items.at(2), Notifier.Actions().Update);
    QCOMPARE(Items.at(3), Notifier.Actions().Options);
    QCOMPARE(Items.at(5), Notifier.Actions().About);
    QCOMPARE(Items.at(7), Notifier.Actions().Exit);
    QCOMPARE(Run.Notifier->TrayMenu()->defaultAction(), nullptr);
    QCOMPARE(Notifier.Actions().About->toolTip(), QStringLiteral("Информация о программе"));
}

void TCommandsTest::actionList()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    const TNotifier &Notifier = *Run.Notifier;
    const QList<QAction *> Expected{
        Notifier.Actions().ShowProjects,  Notifier.Actions().DeleteViewed,
        Notifier.Actions().Update,        Notifier.Actions().Options,
        Notifier.Actions().About,         Notifier.Actions().Exit,
        Notifier.Actions().DisplayProject};
    QCOMPARE(Notifier.Actions().All(), Expected);
    QCOMPARE(Notifier.Actions().DisplayProject->text(), QStringLiteral("Информация о проекте"));
    // DisplayProject is a command the program gives itself to refresh the window. It is in the
    // list of actions but must not be offered to the user.
    QVERIFY(!Notifier.TrayMenu()->actions().contains(Notifier.Actions().DisplayProject));
}

void TCommandsTest::trayIcon()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    const TTrayIcon *Tray = Run.Notifier->TrayIcon();
    QVERIFY(Tray->IsVisible());
    QVERIFY(!Tray->Icon().isNull());
    // The tooltip's title names the program; the lines below it tell where things stand.
    QCOMPARE(Tray->ToolTip().Title, QStringLiteral("Информер новых проектов Tarvolink"));
    QCOMPARE(Tray->Menu(), Run.Notifier->TrayMenu());
    QVERIFY(!Run.Notifier->Window().isVisible());
}

void TCommandsTest::trayClickShowsProjects()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    QSignalSpy Triggered(Run.Notifier->Actions().ShowProjects, &QAction::triggered);
    // Emitting the icon's signal takes the place of a real click, so no desktop tray has to be
    // there.
    Q_EMIT Run.Notifier->TrayIcon()->Activated();
    QCOMPARE(Triggered.size(), 1);
    QVERIFY(Run.Notifier->Window().isVisible());
    // The request for the menu shows nothing of the program's own.
    Run.Notifier->Window().CloseButtonClick();
    // The window was closed just before, so if it were visible afterwards, this request would have
    // shown it.
    Q_EMIT Run.Notifier->TrayIcon()->ContextMenuRequested(QPoint(10, 10));
    QCOMPARE(Triggered.size(), 1);
    QVERIFY(!Run.Notifier->Window().isVisible());
}

void TCommandsTest::rightClickOnTheWindow_data()
{
    QTest::addColumn<QString>("Control");
    QTest::addColumn<bool>("TrayMenu");
    for (const char *Name :
         {"PopupWindow", "DragStrip", "CloseButton", "Body", "ProjectPanel", "FieldsFrame", "Logo",
          "TitleLabel", "BudgetLabel", "DateLabel", "CategoryLabel", "CounterLabel",
          "PreviousButton", "NextButton", "DeleteButton"}) {
        // These are object names, by which the test below finds the controls. A control renamed in
        // the window has to be renamed here.
        QTest::newRow(Name) << QString::fromLatin1(Name) << true;
    }
    // The description box keeps its own menu (copy, select all, ...).
    QTest::newRow("Description") << QStringLiteral("Description") << false;
}

void TCommandsTest::rightClickOnTheWindow()
{
    QFETCH(QString, Control);
    QFETCH(bool, TrayMenu);
    TStarted Run;
    QVERIFY(Run.Ok);
    TNotifier &Notifier = *Run.Notifier;
    TPopupWindow &Window = Notifier.Window();
    Notifier.Actions().ShowProjects->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    // findChild looks among descendants only, so the window itself has to be recognised by its own
    // name.
    QWidget *Clicked =
        Control == Window.objectName() ? &Window : Window.findChild<QWidget *>(Control);
    QVERIFY(Clicked != nullptr);
    if (auto *Box = qobject_cast<QTextEdit *>(Clicked)) {
        // A text box is a scroll area, and mouse input arrives at its viewport, not at the frame
        // around it.
        Clicked = Box->viewport();
    }

    // The box's own menu runs modally and goes when closed: note which menu opened with
    // which items, then close it.
    bool Opened = false;
    bool Tray = false;
    QList<QAction *> Items;
    // The timer is set before the click because the box's own menu does not return until it is
    // closed. It then fires inside that menu's event loop, or while QTRY_VERIFY waits if the click
    // returns at once.
    QTimer::singleShot(0, [&] {
        auto *Menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (Menu != nullptr) {
            Opened = true;
            Tray = Menu == Notifier.TrayMenu();
            Items = Menu->actions();
            Menu->close();
        }
    });
    const QPoint Inside = Clicked->rect().center();
    QContextMenuEvent Click(QContextMenuEvent::Mouse, Inside, Clicked->mapToGlobal(Inside));
    // Sent directly to the control. A control that does not handle the event lets it pass to its
    // parent, which is how a click on a label can reach the window.
    QApplication::sendEvent(Clicked, &Click);
    QTRY_VERIFY(Opened);
    QCOMPARE(Tray, TrayMenu);
    QCOMPARE(Items.contains(Notifier.Actions().ShowProjects), TrayMenu);
}

void TCommandsTest::exitQuestion_data()
{
    QTest::addColumn<bool>("Answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TCommandsTest::exitQuestion()
{
    QFETCH(bool, Answer);
    TStarted Run;
    QVERIFY(Run.Ok);
    Run.Program.Dialogs.Answer = Answer;
    QSignalSpy Closed(Run.Notifier.get(), &TNotifier::Closed);

    Run.Notifier->Actions().Exit->trigger();
    QCOMPARE(Run.Program.Dialogs.Boxes.size(), 1);
    const TRecordingDialogs::TBox &Box = Run.Program.Dialogs.Boxes.first();
    QCOMPARE(Box.Kind, QStringLiteral("question"));
    QCOMPARE(Box.Text, ExitQuestion);
    QCOMPARE(Box.Caption, QStringLiteral("Подтверждение"));
    QCOMPARE(Box.Owner, &Run.Notifier->Window());

    // Closed is emitted before trigger returns, so it can be counted without running the event
    // loop. Yes gives one signal and takes the icon away; No gives none and leaves the icon.
    QCOMPARE(Closed.size(), Answer ? 1 : 0);
    QCOMPARE(Run.Notifier->TrayIcon()->IsVisible(), !Answer);
    // No keeps everything running: the poll goes on and the commands still ask.
    QVERIFY(Run.Notifier->Update()->PollTimer.isActive());
    if (!Answer) {
        // A No must not be remembered: the second exit has to ask again and adds a second box.
        Run.Notifier->Actions().Exit->trigger();
        QCOMPARE(Run.Program.Dialogs.Boxes.size(), 2);
    }
}

void TCommandsTest::exitStoresWindowPlace()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    Run.Notifier->Actions().ShowProjects->trigger();
    QVERIFY(Run.Notifier->Window().isVisible());
    Run.Notifier->Window().move(123, 234);
    QSignalSpy Closed(Run.Notifier.get(), &TNotifier::Closed);

    // The question is answered with Yes here, the recorder's answer when a test sets none.
    Run.Notifier->Actions().Exit->trigger();
    QCOMPARE(Closed.size(), 1);
    QVERIFY(!Run.Notifier->Window().isVisible());
    const TIniFile Ini(Run.Program.IniPath());
    // The default of -1 would show that nothing was stored.
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), -1), 123);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), -1), 234);
}

void TCommandsTest::sessionQueryStopsTheQuestion()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    QSignalSpy Closed(Run.Notifier.get(), &TNotifier::Closed);
    // The session end was asked for and then cancelled: the program runs on ...
    Run.Notifier->QueryEndSession();
    QVERIFY(Run.Notifier->TrayIcon()->IsVisible());
    QCOMPARE(Closed.size(), 0);
    // ... and its exit command no longer asks.
    Run.Notifier->Actions().Exit->trigger();
    QVERIFY(Run.Program.Dialogs.Boxes.isEmpty());
    QCOMPARE(Closed.size(), 1);
}

void TCommandsTest::endSessionClosesWithoutAsking_data()
{
    QTest::addColumn<bool>("WindowVisible");
    QTest::newRow("window hidden") << false;
    QTest::newRow("window visible") << true;
}

void TCommandsTest::endSessionClosesWithoutAsking()
{
    QFETCH(bool, WindowVisible);
    TStarted Run;
    QVERIFY(Run.Ok);
    if (WindowVisible) {
        Run.Notifier->Actions().ShowProjects->trigger();
        Run.Notifier->Window().move(200, 300);
    }
    QSignalSpy Closed(Run.Notifier.get(), &TNotifier::Closed);

    // Called directly, without the exit command, and finished on return: the window, the icon and
    // the stored place are checked straight after it.
    Run.Notifier->EndSession();
    QVERIFY(Run.Program.Dialogs.Boxes.isEmpty());
    QCOMPARE(Closed.size(), 1);
    QVERIFY(!Run.Notifier->Window().isVisible());
    QVERIFY(!Run.Notifier->TrayIcon()->IsVisible());
    const TIniFile Ini(Run.Program.IniPath());
    // The place is written only for a window that is on show. With the window hidden the key is
    // missing and the default of -1 comes back.
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), -1),
             WindowVisible ? 200 : -1);
}

void TCommandsTest::endSessionWhileTheQuestionIsOpen()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    QSignalSpy Closed(Run.Notifier.get(), &TNotifier::Closed);
    // The system stops the program while the user still looks at the question; the box
    // then goes away with the answer No.
    Run.Program.Dialogs.Answer = false;
    // The callback runs inside the question, so the end of the session happens in the middle of
    // the exit command, which then goes on with the answer No.
    Run.Program.Dialogs.OnQuestion = [&Run] { Run.Notifier->EndSession(); };

    Run.Notifier->Actions().Exit->trigger();
    QCOMPARE(Run.Program.Dialogs.Boxes.size(), 1);
    // The end of the session must give the signal; whether the interrupted exit command adds
    // another is left open.
    QVERIFY(Closed.size() >= 1);
    QVERIFY(!Run.Notifier->TrayIcon()->IsVisible());
}

void TCommandsTest::endSessionWhileADialogIsOpen_data()
{
    QTest::addColumn<bool>("Options");
    QTest::newRow("the options dialog") << true;
    QTest::newRow("the About box") << false;
}

// The program ends while a dialog is open: the dialog closes, what was changed in it counts for
// nothing, and the window's place is stored as on any end.
void TCommandsTest::endSessionWhileADialogIsOpen()
{
    QFETCH(bool, Options);
    TStarted Run;
    QVERIFY(Run.Ok);
    TAboutDialog About(&Run.Program.Urls);
    Run.Notifier->SetAboutDialog(&About);
    Run.Notifier->Actions().ShowProjects->trigger();
    Run.Notifier->Window().move(200, 300);
    QSignalSpy Closed(Run.Notifier.get(), &TNotifier::Closed);
    // Runs while the recorder has the dialog open. In both rows it changes the options dialog's
    // field and a category's mark, so the About row also checks that neither change is stored.
    Run.Program.Dialogs.OnModal = [&Run](QDialog *) {
        Run.Notifier->OptionsDialog()->Controls().RefreshField->setValue(45);
        Run.Notifier->Categories().SetWatched(1, true);
        Run.Notifier->EndSession();
    };

    (Options ? Run.Notifier->Actions().Options : Run.Notifier->Actions().About)->trigger();
    QCOMPARE(Closed.size(), 1);
    QVERIFY(!Run.Notifier->Window().isVisible());
    const TIniFile Ini(Run.Program.IniPath());
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), -1), 200);
    // The settings had no Refresh entry, so 1 is what a reader gets by default; 45 here would mean
    // that the abandoned dialog was saved.
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 1);
    // Index 1, marked in the callback, is the line "Дизайн=7", so its mark would be stored under
    // category_id_7.
    QCOMPARE(Ini.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_7"), false),
             false);
    QVERIFY(Run.Program.Dialogs.Boxes.isEmpty());
}

void TCommandsTest::releaseData()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    // With one project in the list, finding it empty afterwards proves that it was cleared. The
    // two categories come from the file.
    Run.Notifier->Projects().Add(Project(QStringLiteral("http://x/1"), false));
    Run.Notifier->ReleaseData();
    // The timer has to stop as well, or a later poll would work on lists that have been emptied.
    QVERIFY(!Run.Notifier->Update()->PollTimer.isActive());
    QVERIFY(Run.Notifier->Projects().IsEmpty());
    QVERIFY(Run.Notifier->Categories().Count() == 0);
}

void TCommandsTest::deleteViewedProjects()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    TProjectList &Projects = Run.Notifier->Projects();
    Projects.Add(Project(QStringLiteral("http://x/1"), true));
    Projects.Add(Project(QStringLiteral("http://x/2"), false));
    Projects.Add(Project(QStringLiteral("http://x/3"), true));
    QSignalSpy Displayed(Run.Notifier->Actions().DisplayProject, &QAction::triggered);

    Run.Notifier->Actions().DeleteViewed->trigger();
    // One refresh for the whole deletion, although two projects went.
    QCOMPARE(Displayed.size(), 1);
    // The display marks the project it shows viewed; the list kept only the unviewed one.
    QCOMPARE(Projects.Count(), 1);
    QCOMPARE(Projects.At(0).Link, QStringLiteral("http://x/2"));
}

void TCommandsTest::menuUpdateSkipsConnectionTestAndTimer()
{
    TStarted Run(false);
    QVERIFY(Run.Ok);
    QCOMPARE(Run.Server.Hits(FeedPath), 0);
    Run.Server.Serve(FeedPath, THttpServer::TReply::Ok(
                                   OneProject(QStringLiteral("http://x/9"),
                                              QStringLiteral("Sat, 08 May 2010 12:40:00 +0400"))));
    const int HitsBefore = Run.Server.Hits(FeedPath);
    QTimer &PollTimer = Run.Notifier->Update()->PollTimer;
    // Stopped so that the check below can tell whether the menu's update starts it again.
    PollTimer.stop();
    QSignalSpy Shown(Run.Notifier->Actions().ShowProjects, &QAction::triggered);
    QSignalSpy Displayed(Run.Notifier->Actions().DisplayProject, &QAction::triggered);

    // The menu's update fetches the feed although the system says it is offline.
    Run.Notifier->Actions().Update->trigger();
    // The command returns after the download is done, so its results can be checked at once,
    // without waiting.
    QCOMPARE(Run.Server.Hits(FeedPath), HitsBefore + 1);
    QCOMPARE(Run.Notifier->Projects().Count(), 1);
    QCOMPARE(Run.Program.Sound.Played.size(), 1);
    QCOMPARE(Shown.size(), 1);
    QVERIFY(!PollTimer.isActive());
    QVERIFY(!QFile::exists(Run.Program.Path(QStringLiteral("~.dat"))));
    // Only the window's own show refreshed it; the menu update adds no refresh of its own.
    const int DisplaysAfterShow = Displayed.size();
    // The server sends the same feed again. Its project is already in the list, so it is not added
    // twice and nothing new is displayed.
    Run.Notifier->Actions().Update->trigger();
    QCOMPARE(Run.Notifier->Projects().Count(), 1);
    QCOMPARE(Displayed.size(), DisplaysAfterShow);
}

void TCommandsTest::menuUpdateErrorGoesToReport()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    // The status says success but the body is not a feed, so the error comes from reading the
    // answer, not from fetching it.
    Run.Server.Serve(FeedPath, THttpServer::TReply::Ok("<html><body>нет"));
    // Has to exist before the command runs, as it collects the errors reported from then on.
    TErrorRecorder Errors;

    Run.Notifier->Actions().Update->trigger();
    QCOMPARE(Errors.Reports.size(), 1);
    QVERIFY(!Errors.Reports.first().isEmpty());
    QVERIFY(Run.Program.Dialogs.Boxes.isEmpty());
    QVERIFY(!QFile::exists(Run.Program.Path(QStringLiteral("~.dat"))));
    // A failed update from the menu leaves the timer alone, so the next timed poll still comes.
    QVERIFY(Run.Notifier->Update()->PollTimer.isActive());
}

void TCommandsTest::timedPollErrorGoesToReport()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    Run.Server.Serve(FeedPath, THttpServer::TReply::Ok("<rss><channel></rss>"));
    TErrorRecorder Errors;

    // The short interval makes the timer itself start the poll, which then runs from the event
    // loop while QTRY_VERIFY waits.
    Run.Notifier->Update()->PollTimer.start(10);
    QTRY_VERIFY(!Errors.Reports.isEmpty());
    // The poll goes on after the error.
    QVERIFY(Run.Notifier->Update()->PollTimer.isActive());
}

void TCommandsTest::commandsDuringFirstPoll()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    THttpServer::TReply Slow = THttpServer::TReply::Ok(OneProject(
        QStringLiteral("http://x/1"), QStringLiteral("Sat, 08 May 2010 12:40:00 +0400")));
    // The delay keeps the first poll waiting for its answer, so that the commands below arrive in
    // the middle of it.
    Slow.HeadDelayMs = 300;
    Server.Serve(FeedPath, Slow);
    TProgramFolder Program;
    Program.WriteCategories("Сайты под ключ=5\n");
    Program.WriteIni(Server.Url(QString()), "[Options]\ncategory_id_5=1\n");
    TErrorRecorder Errors;
    // Made directly and not through Program.Start, because the commands must be connected before
    // the first poll begins.
    TNotifier Notifier(Program.Services);
    TAboutDialog About(&Program.Urls);

    // While the first poll waits for the feed, the user chooses every command but the exit.
    connect(&Server, &THttpServer::RequestReceived, &Notifier, [&Notifier] {
        for (QAction *Command :
             {Notifier.Actions().ShowProjects, Notifier.Actions().DeleteViewed,
              Notifier.Actions().Update, Notifier.Actions().Options, Notifier.Actions().About}) {
            Command->trigger();
        }
    });
    // Start runs the first poll before it returns, so every command triggered above has been dealt
    // with inside this call.
    QVERIFY(Notifier.Start());
    QVERIFY(Errors.Reports.isEmpty());
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
    // The second update waited for nothing: one download, one project.
    QCOMPARE(Server.Hits(FeedPath), 1);
    QCOMPARE(Notifier.Projects().Count(), 1);
    // Just the options dialog so far: About was chosen too, but there was no box to show yet, and
    // the request is kept.
    QCOMPARE(Program.Dialogs.Shown.size(), 1);
    QCOMPARE(Program.Dialogs.Shown.first(), Notifier.OptionsDialog());

    // The About box comes as soon as the program has made it.
    Notifier.SetAboutDialog(&About);
    // The kept request is carried out from the event loop, so the test has to wait for it.
    QTRY_COMPARE(Program.Dialogs.Shown.size(), 2);
    QCOMPARE(Program.Dialogs.Shown.last(), &About);
}

void TCommandsTest::exitDuringFirstPoll()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    THttpServer::TReply Slow = THttpServer::TReply::WithStatus(404);
    Slow.HeadDelayMs = 200;
    Server.Serve(FeedPath, Slow);
    TProgramFolder Program;
    Program.WriteCategories("Сайты под ключ=5\n");
    Program.WriteIni(Server.Url(QString()));
    TNotifier Notifier(Program.Services);
    QSignalSpy Closed(&Notifier, &TNotifier::Closed);
    connect(&Server, &THttpServer::RequestReceived, &Notifier,
            [&Notifier] { Notifier.Actions().Exit->trigger(); });

    // An exit chosen during the first poll does not make the start fail: Start still returns true,
    // and the wish to leave arrives through Closed.
    QVERIFY(Notifier.Start());
    QCOMPARE(Program.Dialogs.Boxes.size(), 1);
    QCOMPARE(Program.Dialogs.Boxes.first().Text, ExitQuestion);
    QCOMPARE(Closed.size(), 1);
}

void TCommandsTest::optionsAndAboutShownOnce()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    TAboutDialog About(&Run.Program.Urls);
    Run.Notifier->SetAboutDialog(&About);
    TRecordingDialogs &Dialogs = Run.Program.Dialogs;
    // A command chosen again while its dialog is open does not open it a second time.
    Dialogs.OnModal = [&Run](QDialog *) {
        Run.Notifier->Actions().Options->trigger();
        Run.Notifier->Actions().About->trigger();
    };

    Run.Notifier->Actions().Options->trigger();
    QCOMPARE(Dialogs.Shown.size(), 2);
    QCOMPARE(Dialogs.Shown.at(0), Run.Notifier->OptionsDialog());
    QCOMPARE(Dialogs.Shown.at(1), &About);

    Dialogs.OnModal = nullptr;
    // Both dialogs are closed by now. That About opens again shows that the block lasts only as
    // long as the dialog.
    Run.Notifier->Actions().About->trigger();
    QCOMPARE(Dialogs.Shown.size(), 3);
    QCOMPARE(Dialogs.Shown.at(2), &About);
}

void TCommandsTest::categoryTickedCountsAtTheNextPoll()
{
    // Its project was on the feed, unwatched, all along; the server answers 304 to the
    // feed's tag.
    THttpServer Server;
    QVERIFY(Server.Listen());
    const QByteArray Feed =
        FeedOf({{QStringLiteral("Логотип"), QStringLiteral("http://x/2"),
                 QStringLiteral("Sat, 08 May 2010 12:10:00 +0400"), QStringLiteral("7")},
                {QStringLiteral("Сайт"), QStringLiteral("http://x/1"),
                 QStringLiteral("Sat, 08 May 2010 12:00:00 +0400"), QStringLiteral("5")}});
    // Answers as a server with a cache tag does: a request that carries the tag gets 304 and no
    // body, any other gets the whole feed. Both replies repeat the tag.
    Server.Serve(FeedPath, [&Feed](const THttpServer::TRequest &Request) {
        THttpServer::TReply Reply = Request.Header("If-None-Match") == "\"v1\""
                                        ? THttpServer::TReply::WithStatus(304)
                                        : THttpServer::TReply::Ok(Feed);
        Reply.AddHeader("ETag", "\"v1\"");
        return Reply;
    });
    TProgramFolder Program;
    Program.WriteCategories("Сайты под ключ=5\nДизайн=7\n");
    Program.WriteIni(Server.Url(QString()), "[Options]\ncategory_id_5=1\n");
    bool Started = false;
    const auto Notifier = Program.Start(&Started);
    QVERIFY(Started);
    // The feed has two projects, but only the one in category 5 is watched and kept.
    QCOMPARE(Notifier->Projects().Count(), 1);
    Notifier->Update()->Poll();
    QCOMPARE(Server.Requests().last().Header("If-None-Match"), QByteArray("\"v1\""));

    Program.Dialogs.OnModal = [&Notifier](QDialog *) {
        Notifier->Categories().SetWatched(1, true);
    };
    Notifier->Actions().Options->trigger();
    Notifier->Update()->Poll();
    // The tag must be left out after a change of categories. With it the server would answer 304,
    // and the project in category 7 would stay unseen. Names in Headers are in lower case.
    QVERIFY(!Server.Requests().last().Headers.contains("if-none-match"));
    QCOMPARE(Notifier->Projects().Count(), 2);
    // The newly watched project is dated 12:10 and the other 12:00, so the newer one stands first.
    QCOMPARE(Notifier->Projects().At(0).Link, QStringLiteral("http://x/2"));
}

void TCommandsTest::heldAtStart_data()
{
    QTest::addColumn<bool>("UserShows");
    QTest::newRow("announced when the hold ends") << false;
    QTest::newRow("shown by the user during the hold") << true;
}

void TCommandsTest::heldAtStart()
{
    QFETCH(bool, UserShows);
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath, THttpServer::TReply::Ok(
                               OneProject(QStringLiteral("http://x/1"),
                                          QStringLiteral("Sat, 08 May 2010 12:40:00 +0400"))));
    TProgramFolder Program;
    // A full-screen window is in front when the program starts.
    TAnnouncementHold *Hold = nullptr;
    // Called during the start with the notifier's own hold. Setting it here puts the hold in force
    // before the first poll can announce anything.
    Program.Services.WatchAttention = [&Hold](TAnnouncementHold &Watched, QObject *Owner) {
        // A failed check leaves only this lambda, not the test, so Hold is checked again after the
        // start.
        QVERIFY(Owner != nullptr);
        Hold = &Watched;
        Hold->SetHeld(TAnnouncementHold::TSource::FullScreen, true);
    };
    Program.WriteCategories("Сайты под ключ=5\n");
    Program.WriteIni(Server.Url(QString()), "[Options]\ncategory_id_5=1\n");
    const auto Notifier = Program.Start();
    QVERIFY(Notifier != nullptr);
    QVERIFY(Hold != nullptr);
    QCOMPARE(Hold, &Notifier->Update()->Hold);

    // The first poll read the project; nothing was announced.
    QCOMPARE(Notifier->Projects().Count(), 1);
    QCOMPARE(Program.Sound.Played.size(), 0);
    QVERIFY(!Notifier->Window().isVisible());

    if (UserShows) {
        // What the user asks for shows at once, and is no news after the hold.
        Q_EMIT Notifier->TrayIcon()->Activated();
        QVERIFY(Notifier->Window().isVisible());
        // Closed again so that the last check can tell whether the end of the hold brings the
        // window back.
        Notifier->Window().CloseButtonClick();
    }
    // Ending the hold announces at once what was held back. A project the user has seen meanwhile
    // is no longer waiting, so there is neither a sound nor a window.
    Hold->SetHeld(TAnnouncementHold::TSource::FullScreen, false);
    QCOMPARE(Program.Sound.Played.size(), UserShows ? 0 : 1);
    QCOMPARE(Notifier->Window().isVisible(), !UserShows);
}

// The tests use real windows and menus, so they need the full QApplication that this macro makes.
QTEST_MAIN(TCommandsTest)
#include "tst_commands.moc"
