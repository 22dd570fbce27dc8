// The tray icon's signs in the running program: its tooltip and picture after the polls'
// outcomes, the count following the projects viewed, the pop-up's empty list with no
// category watched, and the way from the first start's message to the categories.

#include "AppHarness.h"

#include "app/TrayStatusIcon.h"
#include "desktop/TrayIcon.h"
#include "settings/OptionsDialog.h"
#include "tests/support/HttpServer.h"
#include "window/Artwork.h"
#include "window/TrayArtwork.h"

#include <QLabel>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

using TReply = THttpServer::TReply;

const QByteArray FeedPath = "/rss/projects.rss";
const QString Name = QStringLiteral("Информер новых проектов Tarvolink");

// A moment of 1 March 2024 given as "HH:mm", in local time.
qint64 Ms(const QString &Time)
{
    return QDateTime(QDate(2024, 3, 1), QTime::fromString(Time, QStringLiteral("HH:mm")))
        .toMSecsSinceEpoch();
}

// Count projects of category 7, the newest first, a second apart.
QByteArray Projects(int Count)
{
    QList<TFeedItem> Items;
    for (int I = Count; I > 0; --I) {
        Items.append({QStringLiteral("Проект %1").arg(I), QStringLiteral("http://x/p/%1").arg(I),
                      QStringLiteral("Sat, 08 May 2010 %1 +0400")
                          .arg(QTime(12, 0).addSecs(I).toString(QStringLiteral("hh:mm:ss"))),
                      QStringLiteral("7")});
    }
    return FeedOf(Items);
}

QImage Plain(const QImage &Image)
{
    return Image.convertToFormat(QImage::Format_ARGB32);
}

// The exchange: a feed with its tag (a 304 to a request that already has it), or one of the
// answers the program meets when things go wrong.
class TExchange
{
public:
    TExchange()
    {
        Ok = Server.Listen();
        Server.Serve(FeedPath, [this](const THttpServer::TRequest &Request) {
            if (Answer == u"feed") {
                const QByteArray Tag = '"' + QByteArray::number(qHash(Feed)) + '"';
                if (Request.Header("If-None-Match") == Tag) {
                    ++Unchanged;
                    return TReply::WithStatus(304);
                }
                TReply Reply = TReply::Ok(Feed);
                Reply.AddHeader("ETag", Tag);
                return Reply;
            }
            if (Answer == u"html") {
                return TReply::Ok("<html><body>Войдите в сеть</body></html>");
            }
            if (Answer == u"truncated") {
                TReply Reply = TReply::Ok(Feed);
                Reply.CloseAfterBytes = 100;
                return Reply;
            }
            if (Answer == u"429" || Answer == u"503") {
                TReply Reply = TReply::WithStatus(Answer.toInt(), "later");
                Reply.AddHeader("Retry-After", "120");
                return Reply;
            }
            // "404", "500", "429 without a time"
            return TReply::WithStatus(Answer.section(u' ', 0, 0).toInt(), "no");
        });
    }

    THttpServer Server;
    bool Ok = false;
    QString Answer = QStringLiteral("feed");
    QByteArray Feed = Projects(2);
    int Unchanged = 0;
};

// A program that watches category 7 (or none) of the exchange, on a clock the test sets.
struct TRun
{
    // Held: the notification service's do-not-disturb is on from the start (Hold).
    explicit TRun(bool Watching = true, const QString &FirstAnswer = QStringLiteral("feed"),
                  const QString &FirstTime = QStringLiteral("09:05"), int FirstProjects = 2,
                  bool Held = false)
    {
        if (Held) {
            Program.Services.WatchAttention = [this](TAnnouncementHold &Watched, QObject *) {
                Hold = &Watched;
                Hold->SetHeld(TAnnouncementHold::TSource::DoNotDisturb, true);
            };
        }
        Exchange.Answer = FirstAnswer;
        Exchange.Feed = Projects(FirstProjects);
        Clock = Ms(FirstTime);
        Program.Services.Now = [this] { return Clock; };
        Program.Services.IsOnline = [this] { return Online; };
        Program.WriteCategories("Сайты под ключ=5\nДизайн=7\n");
        Program.WriteIni(Exchange.Server.Url(QString()),
                         Watching ? "[Options]\ncategory_id_7=1\n" : "");
        bool Started = false;
        Notifier = Program.Start(&Started);
        Ok = Exchange.Ok && Started;
    }

    // One update at Time with the exchange's Answer ("offline": a timed poll that finds the
    // system offline).
    void Poll(const QString &Time, const QString &Answer)
    {
        Clock = Ms(Time);
        if (Answer == u"offline") {
            Online = false;
            Notifier->Update()->Poll();
            Online = true;
            return;
        }
        Exchange.Answer = Answer;
        Notifier->Actions().Update->trigger();
    }

    TTrayIcon *Tray() const { return Notifier->TrayIcon(); }
    QStringList ToolTipLines() const { return Tray()->ToolTip().Text().split(u'\n'); }

    TExchange Exchange;
    TErrorRecorder Errors;
    TProgramFolder Program;
    qint64 Clock = 0;
    bool Online = true;
    TAnnouncementHold *Hold = nullptr;
    std::unique_ptr<TNotifier> Notifier;
    bool Ok = false;
};

} // namespace

class TTrayIconTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void beforeTheFirstPoll();
    void pollOutcomes_data();
    void pollOutcomes();
    void countFollowsTheViewedProjects();
    void countThroughAHold_data();
    void countThroughAHold();
    void iconChangesOnlyWithItsState();
    void emptyListText_data();
    void emptyListText();
    void watchingACategoryCountsAtOnce();
    void messageClickOpensTheCategories();
};

void TTrayIconTest::beforeTheFirstPoll()
{
    TProgramFolder Program;
    TNotifier Notifier(Program.Services);
    QCOMPARE(Notifier.TrayIcon()->ToolTip(), (TTrayToolTip{Name, {}}));
    QCOMPARE(Plain(Notifier.TrayIcon()->Icon().pixmap(22, 22).toImage()),
             Plain(ProgramIcon().pixmap(22, 22).toImage()));
    // Before the start-up read the categories nothing says that none is watched.
    Notifier.DisplayProject();
    QCOMPARE(Notifier.Window().Controls().Description->toPlainText(),
             QStringLiteral("НЕТ ЗАГРУЖЕННЫХ ПРОЕКТОВ"));
}

void TTrayIconTest::pollOutcomes_data()
{
    // The first poll runs at start-up; each step: "HH:mm answer".
    QTest::addColumn<QStringList>("Steps");
    QTest::addColumn<QString>("Line");
    QTest::addColumn<bool>("Greyed");
    QTest::addColumn<QString>("Badge");
    // The feed of two projects: the pop-up shows the first, the other is new.
    QTest::newRow("first poll") << QStringList{"09:05 feed"} << "Обновлено в 09:05" << false << "1";
    QTest::newRow("unchanged feed (304)")
        << QStringList{"09:05 feed", "09:15 feed"} << "Обновлено в 09:15" << false << "1";
    QTest::newRow("failed downloads since the first of them")
        << QStringList{"09:05 feed", "09:10 404", "09:20 500", "09:30 truncated"}
        << "Нет связи с сайтом с 09:10" << true << "1";
    QTest::newRow("no connection") << QStringList{"09:05 feed", "09:10 offline", "09:11 offline"}
                                   << "Нет связи с сайтом с 09:10" << true << "1";
    QTest::newRow("failing from the start")
        << QStringList{"09:05 404"} << "Нет связи с сайтом с 09:05" << true << "";
    QTest::newRow("a page that is not the feed")
        << QStringList{"09:05 feed", "09:10 html"} << "Нет связи с сайтом с 09:10" << true << "1";
    QTest::newRow("back after failures") << QStringList{"09:05 404", "09:10 404", "09:20 feed"}
                                         << "Обновлено в 09:20" << false << "1";
    QTest::newRow("asked to wait (429)") << QStringList{"09:05 feed", "09:30 429"}
                                         << "Сайт просит подождать до 09:32" << false << "1";
    QTest::newRow("asked to wait amid failures (503)")
        << QStringList{"09:05 404", "09:30 503"} << "Сайт просит подождать до 09:32" << false << "";
    QTest::newRow("busy without saying how long")
        << QStringList{"09:05 feed", "09:30 429 without a time"} << "Нет связи с сайтом с 09:30"
        << true << "1";
}

void TTrayIconTest::pollOutcomes()
{
    QFETCH(QStringList, Steps);
    QFETCH(QString, Line);
    QFETCH(bool, Greyed);
    QFETCH(QString, Badge);

    const QStringList First = Steps.takeFirst().split(u' ');
    TRun Run(true, First.at(1), First.at(0));
    QVERIFY(Run.Ok);
    for (const QString &Step : std::as_const(Steps)) {
        Run.Poll(Step.section(u' ', 0, 0), Step.section(u' ', 1));
    }
    QStringList Expected{Name, Line};
    if (!Badge.isEmpty()) {
        Expected.append(QStringLiteral("Новых проектов: ") + Badge);
    }
    QTRY_COMPARE(Run.ToolTipLines(), Expected);
    QCOMPARE(Run.Notifier->TrayStatus()->Greyed(), Greyed);
    QCOMPARE(Run.Notifier->TrayStatus()->Badge(), Badge);
    QCOMPARE(Plain(Run.Tray()->Icon().pixmap(22, 22).toImage()),
             Plain(TrayIconImage(Badge.toInt(), Greyed, 22)));
    if (QTest::currentDataTag() == QByteArrayLiteral("unchanged feed (304)")) {
        QCOMPARE(Run.Exchange.Unchanged, 1);
    }
    // A page that is not the feed is reported as ever; every other failure stays quiet.
    const bool Reported = Steps.contains(QStringLiteral("09:10 html"));
    QCOMPARE(Run.Errors.Reports.size(), Reported ? 1 : 0);
    QVERIFY(Run.Program.Dialogs.Boxes.isEmpty());
}

void TTrayIconTest::countFollowsTheViewedProjects()
{
    // Three new projects: the pop-up shows the first.
    TRun Run(true, QStringLiteral("feed"), QStringLiteral("09:10"), 3);
    QVERIFY(Run.Ok);
    QTRY_COMPARE(Run.Notifier->TrayStatus()->Badge(), QStringLiteral("2"));
    QCOMPARE(Run.ToolTipLines().last(), QStringLiteral("Новых проектов: 2"));

    // Stepping through the pop-up views them; the last one seen, the icon is the program's.
    Run.Notifier->NextProject();
    QTRY_COMPARE(Run.Notifier->TrayStatus()->Badge(), QStringLiteral("1"));
    Run.Notifier->NextProject();
    QTRY_COMPARE(Run.ToolTipLines(), (QStringList{Name, "Обновлено в 09:10"}));
    QCOMPARE(Run.Notifier->TrayStatus()->Badge(), QString());
    QCOMPARE(Plain(Run.Tray()->Icon().pixmap(24, 24).toImage()),
             Plain(ProgramIcon().pixmap(24, 24).toImage()));

    // A new project while the pop-up is up at the third: it waits at the front, unseen.
    Run.Exchange.Feed = Projects(4);
    Run.Poll(QStringLiteral("09:20"), QStringLiteral("feed"));
    QTRY_COMPARE(Run.Notifier->TrayStatus()->Badge(), QStringLiteral("1"));
    QCOMPARE(Run.ToolTipLines(), (QStringList{Name, "Обновлено в 09:20", "Новых проектов: 1"}));
    // Deleting the viewed ones shows the one left, which then counts as viewed.
    Run.Notifier->Actions().DeleteViewed->trigger();
    QCOMPARE(Run.Notifier->Projects().Count(), 1);
    QTRY_COMPARE(Run.ToolTipLines(), (QStringList{Name, "Обновлено в 09:20"}));
    QCOMPARE(Run.Notifier->TrayStatus()->Badge(), QString());
}

void TTrayIconTest::countThroughAHold_data()
{
    // The projects each timed poll brings, the first one at start.
    QTest::addColumn<QList<int>>("Arrivals");
    QTest::addColumn<QString>("Badge");
    QTest::newRow("four, one poll at a time") << QList<int>{1, 1, 1, 1} << "4";
    QTest::newRow("3,000, then one more") << QList<int>{3000, 1} << "99+";
}

void TTrayIconTest::countThroughAHold()
{
    QFETCH(QList<int>, Arrivals);
    QFETCH(QString, Badge);
    TRun Run(true, QStringLiteral("feed"), QStringLiteral("09:05"), Arrivals.first(), true);
    QVERIFY(Run.Ok);
    QVERIFY(Run.Hold != nullptr);
    int Total = Arrivals.first();
    for (int I = 1; I < Arrivals.size(); ++I) {
        Total += Arrivals.at(I);
        Run.Exchange.Feed = Projects(Total);
        Run.Clock = Ms(QStringLiteral("09:%1").arg(5 + I, 2, 10, QChar(u'0')));
        Run.Notifier->Update()->Poll();
    }
    // Every project that arrived is new: the refresh after each poll, with the pop-up hidden,
    // marked none of them viewed.
    QCOMPARE(Run.Notifier->Projects().Count(), Total);
    QVERIFY(!Run.Notifier->Window().isVisible());
    QCOMPARE(Run.Program.Sound.Played.size(), 0);
    QTRY_COMPARE(Run.ToolTipLines().last(), QStringLiteral("Новых проектов: %1").arg(Total));
    QCOMPARE(Run.Notifier->TrayStatus()->Badge(), Badge);

    // The hold ends: the pop-up shows the newest, the first one on screen.
    Run.Hold->SetHeld(TAnnouncementHold::TSource::DoNotDisturb, false);
    QVERIFY(Run.Notifier->Window().isVisible());
    QCOMPARE(Run.Program.Sound.Played.size(), 1);
    QCOMPARE(Run.Notifier->Window().Controls().CounterLabel->text(),
             QStringLiteral("1 из %1").arg(Total));
    QTRY_COMPARE(Run.ToolTipLines().last(), QStringLiteral("Новых проектов: %1").arg(Total - 1));
    Run.Notifier->NextProject();
    QTRY_COMPARE(Run.ToolTipLines().last(), QStringLiteral("Новых проектов: %1").arg(Total - 2));

    // Deleting the viewed ones deletes the two that were on screen; the pop-up then shows
    // one of the others.
    Run.Notifier->Actions().DeleteViewed->trigger();
    QCOMPARE(Run.Notifier->Projects().Count(), Total - 2);
    for (int I = 0; I < Run.Notifier->Projects().Count(); ++I) {
        QVERIFY(Run.Notifier->Projects().At(I).Link != QStringLiteral("http://x/p/%1").arg(Total));
        QVERIFY(Run.Notifier->Projects().At(I).Link !=
                QStringLiteral("http://x/p/%1").arg(Total - 1));
    }
    const int Left = Total - 3;
    if (Left > 0) {
        QTRY_COMPARE(Run.ToolTipLines().last(), QStringLiteral("Новых проектов: %1").arg(Left));
    }
}

void TTrayIconTest::iconChangesOnlyWithItsState()
{
    TRun Run;
    QTRY_COMPARE(Run.Notifier->TrayStatus()->Badge(), QStringLiteral("1"));
    const qint64 Icon = Run.Tray()->Icon().cacheKey();
    // Polls that change nothing but the time leave the picture as it is.
    Run.Poll(QStringLiteral("09:06"), QStringLiteral("feed"));
    Run.Poll(QStringLiteral("09:07"), QStringLiteral("feed"));
    QTRY_COMPARE(Run.ToolTipLines().at(1), QStringLiteral("Обновлено в 09:07"));
    QCOMPARE(Run.Tray()->Icon().cacheKey(), Icon);
    // Failures one after another change it once.
    Run.Poll(QStringLiteral("09:08"), QStringLiteral("404"));
    QTRY_VERIFY(Run.Notifier->TrayStatus()->Greyed());
    const qint64 Grey = Run.Tray()->Icon().cacheKey();
    QVERIFY(Grey != Icon);
    const TTrayToolTip ToolTip = Run.Tray()->ToolTip();
    Run.Poll(QStringLiteral("09:09"), QStringLiteral("500"));
    Run.Poll(QStringLiteral("09:10"), QStringLiteral("offline"));
    QTest::qWait(10);
    QCOMPARE(Run.Tray()->Icon().cacheKey(), Grey);
    QCOMPARE(Run.Tray()->ToolTip(), ToolTip);
}

void TTrayIconTest::emptyListText_data()
{
    QTest::addColumn<QByteArray>("Categories");
    QTest::addColumn<QByteArray>("Watched");
    QTest::addColumn<QString>("Text");
    QTest::addColumn<bool>("Told");
    QTest::newRow("a category watched")
        << QByteArray("Дизайн=7\nПереводы=16\n") << QByteArray("category_id_16=1\n")
        << "НЕТ ЗАГРУЖЕННЫХ ПРОЕКТОВ" << false;
    QTest::newRow("none watched") << QByteArray("Дизайн=7\nПереводы=16\n")
                                  << QByteArray("category_id_16=0\n")
                                  << "НЕ ВЫБРАНО НИ ОДНОЙ КАТЕГОРИИ" << true;
    QTest::newRow("no categories at all") << QByteArray() << QByteArray("category_id_16=1\n")
                                          << "НЕ ВЫБРАНО НИ ОДНОЙ КАТЕГОРИИ" << true;
}

void TTrayIconTest::emptyListText()
{
    QFETCH(QByteArray, Categories);
    QFETCH(QByteArray, Watched);
    QFETCH(QString, Text);
    QFETCH(bool, Told);

    THttpServer Server;
    QVERIFY(Server.Listen());
    TProgramFolder Program;
    Program.WriteCategories(Categories);
    Program.WriteIni(Server.Url(QString()), "[Options]\n" + Watched);
    bool Started = false;
    const auto Notifier = Program.Start(&Started);
    QVERIFY(Started);
    Notifier->Actions().ShowProjects->trigger();
    QCOMPARE(Notifier->Window().Controls().Description->toPlainText(), Text);
    QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("0 из 0"));
    QTRY_COMPARE(Notifier->TrayIcon()->ToolTip().Lines.contains(u"Не выбрано ни одной категории"),
                 Told);
}

void TTrayIconTest::watchingACategoryCountsAtOnce()
{
    TRun Run(false);
    Run.Notifier->Actions().ShowProjects->trigger();
    QCOMPARE(Run.Notifier->Window().Controls().Description->toPlainText(),
             QStringLiteral("НЕ ВЫБРАНО НИ ОДНОЙ КАТЕГОРИИ"));
    QTRY_COMPARE(Run.ToolTipLines(),
                 (QStringList{Name, "Обновлено в 09:05", "Не выбрано ни одной категории"}));

    // Ticked in the dialog, the category counts before the dialog closes.
    Run.Notifier->Categories().SetWatched(1, true);
    QTRY_COMPARE(Run.Notifier->Window().Controls().Description->toPlainText(),
                 QStringLiteral("НЕТ ЗАГРУЖЕННЫХ ПРОЕКТОВ"));
    QTRY_COMPARE(Run.ToolTipLines(), (QStringList{Name, "Обновлено в 09:05"}));
    Run.Notifier->Categories().SetWatched(1, false);
    QTRY_COMPARE(Run.Notifier->Window().Controls().Description->toPlainText(),
                 QStringLiteral("НЕ ВЫБРАНО НИ ОДНОЙ КАТЕГОРИИ"));
    QTRY_COMPARE(Run.ToolTipLines().last(), QStringLiteral("Не выбрано ни одной категории"));
}

void TTrayIconTest::messageClickOpensTheCategories()
{
    TRun Run(false);
    QWidget *Page = nullptr;
    Run.Program.Dialogs.OnModal = [&Page](QDialog *Dialog) {
        Page = static_cast<TOptionsDialog *>(Dialog)->Controls().Pages->currentWidget();
    };
    Q_EMIT Run.Notifier->TrayStatus()->ChooseCategories();
    QTRY_COMPARE(Run.Program.Dialogs.Shown.size(), 1);
    QCOMPARE(Run.Program.Dialogs.Shown.first(), Run.Notifier->OptionsDialog());
    QCOMPARE(Page, Run.Notifier->OptionsDialog()->Controls().CategoriesPage);
    QCOMPARE(Run.Notifier->OptionsDialog()->Controls().CategoriesPage->accessibleName(),
             QStringLiteral("Категории"));
    QVERIFY(Run.Errors.Reports.isEmpty());

    // The dialog already open: it turns to the page and is not opened twice.
    Run.Notifier->OptionsDialog()->Controls().Pages->setCurrentIndex(0);
    Run.Program.Dialogs.OnModal = [&Run](QDialog *) {
        Q_EMIT Run.Notifier->TrayStatus()->ChooseCategories();
        QTRY_COMPARE(Run.Notifier->OptionsDialog()->Controls().Pages->currentWidget(),
                     Run.Notifier->OptionsDialog()->Controls().CategoriesPage);
    };
    Run.Notifier->Actions().Options->trigger();
    QCOMPARE(Run.Program.Dialogs.Shown.size(), 2);
}

QTEST_MAIN(TTrayIconTest)
#include "tst_trayicon.moc"
