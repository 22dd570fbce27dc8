// The tray icon and its menu, the commands behind it, the exit question and the end of the
// session.

#include "AppHarness.h"

#include "feed/AnnouncementHold.h"

#include "about/About.h"
#include "app/TrayIcon.h"
#include "settings/IniFile.h"
#include "settings/Options.h"
#include "tests/support/HttpServer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest>

namespace {

const QByteArray FeedPath = "/rss/projects.rss";
const QString ExitQuestion = QStringLiteral(
    "Закрыв программу Вы больше не будете получать инфромацию о новых проектах. Продолжить?");

QByteArray OneProject(const QString &Link, const QString &PubDate)
{
    return FeedOf({{QStringLiteral("Проект"), Link, PubDate, QStringLiteral("5")}});
}

// A started program whose first poll found nothing: the feed is served with 404, or the
// system says it is offline and the poll fetches nothing.
struct TStarted
{
    explicit TStarted(bool Online = true)
    {
        if (!Server.Listen()) {
            return;
        }
        Program.Services.IsOnline = [Online] { return Online; };
        Program.WriteCategories("Сайты под ключ=5\nДизайн=7\n");
        Program.WriteIni(Server.Url(QString()), "[Options]\ncategory_id_5=1\n");
        bool Started = false;
        Form = Program.Start(&Started);
        Ok = Started;
    }

    THttpServer Server;
    TProgramFolder Program;
    std::unique_ptr<TForm1> Form;
    bool Ok = false;
};

std::unique_ptr<TProjectInfo> Project(const QString &Link, bool Viewed)
{
    auto Record = std::make_unique<TProjectInfo>();
    Record->Title = Link;
    Record->Link = Link;
    Record->Viewed = Viewed;
    return Record;
}

} // namespace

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
    const QList<QAction *> Items = Run.Form->PopupMenu1->actions();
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
    const TForm1 &Form = *Run.Form;
    QCOMPARE(Items.at(0), Form.ShowProjectsAction);
    QCOMPARE(Items.at(1), Form.DeleteReadAction);
    QCOMPARE(Items.at(2), Form.UpdateAction);
    QCOMPARE(Items.at(3), Form.OptionsAction);
    QCOMPARE(Items.at(5), Form.AboutAction);
    QCOMPARE(Items.at(7), Form.ExitAction);
    QCOMPARE(Run.Form->PopupMenu1->defaultAction(), nullptr);
    QCOMPARE(Form.AboutAction->toolTip(), QStringLiteral("Информация о программе"));
}

void TCommandsTest::actionList()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    const TForm1 &Form = *Run.Form;
    const QList<QAction *> Expected{Form.ShowProjectsAction,  Form.DeleteReadAction,
                                    Form.UpdateAction,        Form.OptionsAction,
                                    Form.AboutAction,         Form.ExitAction,
                                    Form.DisplayProjectAction};
    QCOMPARE(Form.actions(), Expected);
    QCOMPARE(Form.DisplayProjectAction->text(), QStringLiteral("Информация о проекте"));
    QVERIFY(!Form.PopupMenu1->actions().contains(Form.DisplayProjectAction));
}

void TCommandsTest::trayIcon()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    const TTrayIcon *Tray = Run.Form->CoolTrayIcon1;
    QVERIFY(Tray->IsVisible());
    QVERIFY(!Tray->Icon().isNull());
    // The tooltip's title names the program; the lines below it tell where things stand.
    QCOMPARE(Tray->ToolTip().Title, QStringLiteral("Информер новых проектов Tarvolink"));
    QCOMPARE(Tray->Menu(), Run.Form->PopupMenu1);
    QVERIFY(!Run.Form->isVisible());
}

void TCommandsTest::trayClickShowsProjects()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    QSignalSpy Triggered(Run.Form->ShowProjectsAction, &QAction::triggered);
    Q_EMIT Run.Form->CoolTrayIcon1->Activated();
    QCOMPARE(Triggered.size(), 1);
    QVERIFY(Run.Form->isVisible());
    // The request for the menu shows nothing of the program's own.
    Run.Form->Image1Click();
    Q_EMIT Run.Form->CoolTrayIcon1->ContextMenuRequested(QPoint(10, 10));
    QCOMPARE(Triggered.size(), 1);
    QVERIFY(!Run.Form->isVisible());
}

void TCommandsTest::rightClickOnTheWindow_data()
{
    QTest::addColumn<QString>("Control");
    QTest::addColumn<bool>("TrayMenu");
    for (const char *Name :
         {"Form1", "Image2", "Image1", "Shape1", "Panel2", "Bevel1", "TarvolinkImage", "Label1",
          "Label5", "Label6", "Label4", "Label7", "SpeedButton1", "SpeedButton2", "SpeedButton3"}) {
        QTest::newRow(Name) << QString::fromLatin1(Name) << true;
    }
    // The description box keeps its own menu (copy, select all, ...).
    QTest::newRow("Memo1") << QStringLiteral("Memo1") << false;
}

void TCommandsTest::rightClickOnTheWindow()
{
    QFETCH(QString, Control);
    QFETCH(bool, TrayMenu);
    TStarted Run;
    QVERIFY(Run.Ok);
    TForm1 &Form = *Run.Form;
    Form.ShowProjectsAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QWidget *Clicked = Control == Form.objectName() ? &Form : Form.findChild<QWidget *>(Control);
    QVERIFY(Clicked != nullptr);
    if (auto *Box = qobject_cast<QTextEdit *>(Clicked)) {
        Clicked = Box->viewport();
    }

    // The box's own menu runs modally and goes when closed: note which menu opened with
    // which items, then close it.
    bool Opened = false;
    bool Tray = false;
    QList<QAction *> Items;
    QTimer::singleShot(0, [&] {
        auto *Menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (Menu != nullptr) {
            Opened = true;
            Tray = Menu == Form.PopupMenu1;
            Items = Menu->actions();
            Menu->close();
        }
    });
    const QPoint Inside = Clicked->rect().center();
    QContextMenuEvent Click(QContextMenuEvent::Mouse, Inside, Clicked->mapToGlobal(Inside));
    QApplication::sendEvent(Clicked, &Click);
    QTRY_VERIFY(Opened);
    QCOMPARE(Tray, TrayMenu);
    QCOMPARE(Items.contains(Form.ShowProjectsAction), TrayMenu);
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
    QSignalSpy Closed(Run.Form.get(), &TForm1::Closed);

    Run.Form->ExitAction->trigger();
    QCOMPARE(Run.Program.Dialogs.Boxes.size(), 1);
    const TRecordingDialogs::TBox &Box = Run.Program.Dialogs.Boxes.first();
    QCOMPARE(Box.Kind, QStringLiteral("question"));
    QCOMPARE(Box.Text, ExitQuestion);
    QCOMPARE(Box.Caption, QStringLiteral("Подтверждение"));
    QCOMPARE(Box.Owner, Run.Form.get());

    QCOMPARE(Closed.size(), Answer ? 1 : 0);
    QCOMPARE(Run.Form->CoolTrayIcon1->IsVisible(), !Answer);
    // No keeps everything running: the poll goes on and the commands still ask.
    QVERIFY(Run.Form->Update()->Timer1.isActive());
    if (!Answer) {
        Run.Form->ExitAction->trigger();
        QCOMPARE(Run.Program.Dialogs.Boxes.size(), 2);
    }
}

void TCommandsTest::exitStoresWindowPlace()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    Run.Form->ShowProjectsAction->trigger();
    QVERIFY(Run.Form->isVisible());
    Run.Form->move(123, 234);
    QSignalSpy Closed(Run.Form.get(), &TForm1::Closed);

    Run.Form->ExitAction->trigger();
    QCOMPARE(Closed.size(), 1);
    QVERIFY(!Run.Form->isVisible());
    const TIniFile Ini(Run.Program.IniPath());
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), -1), 123);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), -1), 234);
}

void TCommandsTest::sessionQueryStopsTheQuestion()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    QSignalSpy Closed(Run.Form.get(), &TForm1::Closed);
    // The session end was asked for and then cancelled: the program runs on ...
    Run.Form->QueryEndSession();
    QVERIFY(Run.Form->CoolTrayIcon1->IsVisible());
    QCOMPARE(Closed.size(), 0);
    // ... and its exit command no longer asks.
    Run.Form->ExitAction->trigger();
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
        Run.Form->ShowProjectsAction->trigger();
        Run.Form->move(200, 300);
    }
    QSignalSpy Closed(Run.Form.get(), &TForm1::Closed);

    Run.Form->EndSession();
    QVERIFY(Run.Program.Dialogs.Boxes.isEmpty());
    QCOMPARE(Closed.size(), 1);
    QVERIFY(!Run.Form->isVisible());
    QVERIFY(!Run.Form->CoolTrayIcon1->IsVisible());
    const TIniFile Ini(Run.Program.IniPath());
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), -1),
             WindowVisible ? 200 : -1);
}

void TCommandsTest::endSessionWhileTheQuestionIsOpen()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    QSignalSpy Closed(Run.Form.get(), &TForm1::Closed);
    // The system stops the program while the user still looks at the question; the box
    // then goes away with the answer No.
    Run.Program.Dialogs.Answer = false;
    Run.Program.Dialogs.OnQuestion = [&Run] { Run.Form->EndSession(); };

    Run.Form->ExitAction->trigger();
    QCOMPARE(Run.Program.Dialogs.Boxes.size(), 1);
    QVERIFY(Closed.size() >= 1);
    QVERIFY(!Run.Form->CoolTrayIcon1->IsVisible());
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
    TFrmAbout About(&Run.Program.Urls);
    Run.Form->SetAboutDialog(&About);
    Run.Form->ShowProjectsAction->trigger();
    Run.Form->move(200, 300);
    QSignalSpy Closed(Run.Form.get(), &TForm1::Closed);
    Run.Program.Dialogs.OnModal = [&Run](QDialog *) {
        Run.Form->FrmOptions->SpinEdit1->setValue(45);
        Run.Form->FrmOptions->CheckListBox1->item(1)->setCheckState(Qt::Checked);
        Run.Form->EndSession();
    };

    (Options ? Run.Form->OptionsAction : Run.Form->AboutAction)->trigger();
    QCOMPARE(Closed.size(), 1);
    QVERIFY(!Run.Form->isVisible());
    const TIniFile Ini(Run.Program.IniPath());
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), -1), 200);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 1);
    QCOMPARE(Ini.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_7"), false),
             false);
    QVERIFY(Run.Program.Dialogs.Boxes.isEmpty());
}

void TCommandsTest::releaseData()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    Run.Form->Projects.Add(Project(QStringLiteral("http://x/1"), false));
    Run.Form->ReleaseData();
    QVERIFY(!Run.Form->Update()->Timer1.isActive());
    QVERIFY(Run.Form->Projects.IsEmpty());
    QVERIFY(Run.Form->Categories.isEmpty());
}

void TCommandsTest::deleteViewedProjects()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    TProjectList &Projects = Run.Form->Projects;
    Projects.Add(Project(QStringLiteral("http://x/1"), true));
    Projects.Add(Project(QStringLiteral("http://x/2"), false));
    Projects.Add(Project(QStringLiteral("http://x/3"), true));
    QSignalSpy Displayed(Run.Form->DisplayProjectAction, &QAction::triggered);

    Run.Form->DeleteReadAction->trigger();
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
    QTimer &Timer1 = Run.Form->Update()->Timer1;
    Timer1.stop();
    QSignalSpy Shown(Run.Form->ShowProjectsAction, &QAction::triggered);
    QSignalSpy Displayed(Run.Form->DisplayProjectAction, &QAction::triggered);

    // The menu's update fetches the feed although the system says it is offline.
    Run.Form->UpdateAction->trigger();
    QCOMPARE(Run.Server.Hits(FeedPath), HitsBefore + 1);
    QCOMPARE(Run.Form->Projects.Count(), 1);
    QCOMPARE(Run.Program.Sound.Played.size(), 1);
    QCOMPARE(Shown.size(), 1);
    QVERIFY(!Timer1.isActive());
    QVERIFY(!QFile::exists(Run.Program.Path(QStringLiteral("~.dat"))));
    // Only the window's own show refreshed it; the menu update adds no refresh of its own.
    const int DisplaysAfterShow = Displayed.size();
    Run.Form->UpdateAction->trigger();
    QCOMPARE(Run.Form->Projects.Count(), 1);
    QCOMPARE(Displayed.size(), DisplaysAfterShow);
}

void TCommandsTest::menuUpdateErrorGoesToReport()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    Run.Server.Serve(FeedPath, THttpServer::TReply::Ok("<html><body>нет"));
    TErrorRecorder Errors;

    Run.Form->UpdateAction->trigger();
    QCOMPARE(Errors.Reports.size(), 1);
    QVERIFY(!Errors.Reports.first().isEmpty());
    QVERIFY(Run.Program.Dialogs.Boxes.isEmpty());
    QVERIFY(!QFile::exists(Run.Program.Path(QStringLiteral("~.dat"))));
    QVERIFY(Run.Form->Update()->Timer1.isActive());
}

void TCommandsTest::timedPollErrorGoesToReport()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    Run.Server.Serve(FeedPath, THttpServer::TReply::Ok("<rss><channel></rss>"));
    TErrorRecorder Errors;

    Run.Form->Update()->Timer1.start(10);
    QTRY_VERIFY(!Errors.Reports.isEmpty());
    // The poll goes on after the error.
    QVERIFY(Run.Form->Update()->Timer1.isActive());
}

void TCommandsTest::commandsDuringFirstPoll()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    THttpServer::TReply Slow = THttpServer::TReply::Ok(OneProject(
        QStringLiteral("http://x/1"), QStringLiteral("Sat, 08 May 2010 12:40:00 +0400")));
    Slow.HeadDelayMs = 300;
    Server.Serve(FeedPath, Slow);
    TProgramFolder Program;
    Program.WriteCategories("Сайты под ключ=5\n");
    Program.WriteIni(Server.Url(QString()), "[Options]\ncategory_id_5=1\n");
    TErrorRecorder Errors;
    TForm1 Form(Program.Services);
    TFrmAbout About(&Program.Urls);

    // While the first poll waits for the feed, the user chooses every command but the exit.
    connect(&Server, &THttpServer::RequestReceived, &Form, [&Form] {
        for (QAction *Command : {Form.ShowProjectsAction, Form.DeleteReadAction, Form.UpdateAction,
                                 Form.OptionsAction, Form.AboutAction}) {
            Command->trigger();
        }
    });
    QVERIFY(Form.FormCreate());
    QVERIFY(Errors.Reports.isEmpty());
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
    // The second update waited for nothing: one download, one project.
    QCOMPARE(Server.Hits(FeedPath), 1);
    QCOMPARE(Form.Projects.Count(), 1);
    QCOMPARE(Program.Dialogs.Shown.size(), 1);
    QCOMPARE(Program.Dialogs.Shown.first(), Form.FrmOptions);

    // The About box comes as soon as the program has made it.
    Form.SetAboutDialog(&About);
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
    TForm1 Form(Program.Services);
    QSignalSpy Closed(&Form, &TForm1::Closed);
    connect(&Server, &THttpServer::RequestReceived, &Form, [&Form] { Form.ExitAction->trigger(); });

    QVERIFY(Form.FormCreate());
    QCOMPARE(Program.Dialogs.Boxes.size(), 1);
    QCOMPARE(Program.Dialogs.Boxes.first().Text, ExitQuestion);
    QCOMPARE(Closed.size(), 1);
}

void TCommandsTest::optionsAndAboutShownOnce()
{
    TStarted Run;
    QVERIFY(Run.Ok);
    TFrmAbout About(&Run.Program.Urls);
    Run.Form->SetAboutDialog(&About);
    TRecordingDialogs &Dialogs = Run.Program.Dialogs;
    // A command chosen again while its dialog is open does not open it a second time.
    Dialogs.OnModal = [&Run](QDialog *) {
        Run.Form->OptionsAction->trigger();
        Run.Form->AboutAction->trigger();
    };

    Run.Form->OptionsAction->trigger();
    QCOMPARE(Dialogs.Shown.size(), 2);
    QCOMPARE(Dialogs.Shown.at(0), Run.Form->FrmOptions);
    QCOMPARE(Dialogs.Shown.at(1), &About);

    Dialogs.OnModal = nullptr;
    Run.Form->AboutAction->trigger();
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
    const auto Form = Program.Start(&Started);
    QVERIFY(Started);
    QCOMPARE(Form->Projects.Count(), 1);
    Form->Update()->Timer1Timer();
    QCOMPARE(Server.Requests().last().Header("If-None-Match"), QByteArray("\"v1\""));

    Program.Dialogs.OnModal = [&Form](QDialog *) {
        Form->FrmOptions->CheckListBox1->item(1)->setCheckState(Qt::Checked);
    };
    Form->OptionsAction->trigger();
    Form->Update()->Timer1Timer();
    QVERIFY(!Server.Requests().last().Headers.contains("if-none-match"));
    QCOMPARE(Form->Projects.Count(), 2);
    QCOMPARE(Form->Projects.At(0).Link, QStringLiteral("http://x/2"));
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
    Program.Services.WatchAttention = [&Hold](TAnnouncementHold &Watched, QObject *Owner) {
        QVERIFY(Owner != nullptr);
        Hold = &Watched;
        Hold->SetHeld(TAnnouncementHold::TSource::FullScreen, true);
    };
    Program.WriteCategories("Сайты под ключ=5\n");
    Program.WriteIni(Server.Url(QString()), "[Options]\ncategory_id_5=1\n");
    const auto Form = Program.Start();
    QVERIFY(Form != nullptr);
    QVERIFY(Hold != nullptr);
    QCOMPARE(Hold, &Form->Update()->Hold);

    // The first poll read the project; nothing was announced.
    QCOMPARE(Form->Projects.Count(), 1);
    QCOMPARE(Program.Sound.Played.size(), 0);
    QVERIFY(!Form->isVisible());

    if (UserShows) {
        // What the user asks for shows at once, and is no news after the hold.
        Q_EMIT Form->CoolTrayIcon1->Activated();
        QVERIFY(Form->isVisible());
        Form->Image1Click();
    }
    Hold->SetHeld(TAnnouncementHold::TSource::FullScreen, false);
    QCOMPARE(Program.Sound.Played.size(), UserShows ? 0 : 1);
    QCOMPARE(Form->isVisible(), !UserShows);
}

QTEST_MAIN(TCommandsTest)
#include "tst_commands.moc"
