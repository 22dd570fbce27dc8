// The start-up: the tables, the category list and the settings go into the options dialog,
// the first poll runs, and a failing step stops the program with that step's text.

#include "AppHarness.h"

#include "app/TrayIcon.h"
#include "settings/IniFile.h"
#include "settings/Options.h"
#include "tests/support/HttpServer.h"

#include <QCheckBox>
#include <QListWidget>
#include <QScopeGuard>
#include <QSpinBox>
#include <QtTest>

namespace {

const QByteArray FeedPath = "/rss/projects.rss";

// Two projects, one of category 5, one of category 7.
QByteArray TwoProjects()
{
    return FeedOf({{QStringLiteral("Сайт"), QStringLiteral("http://x/p/2"),
                    QStringLiteral("Sat, 08 May 2010 12:40:00 +0400"), QStringLiteral("5")},
                   {QStringLiteral("Логотип"), QStringLiteral("http://x/p/1"),
                    QStringLiteral("Sat, 08 May 2010 12:30:00 +0400"), QStringLiteral("7")}});
}

QByteArray Fixture(const char *Name)
{
    QFile File(QStringLiteral(TN_FIXTURES "/") + QLatin1String(Name));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

} // namespace

class TStartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsHiddenWithSettingsAndFirstPoll();
    void refreshIntoRange_data();
    void refreshIntoRange();
    void failingStepEndsStartup_data();
    void failingStepEndsStartup();
    void failedFirstDownloadGoesOn_data();
    void failedFirstDownloadGoesOn();
    void emptyCategoryList();
    void autostartEntryRewrittenAtStart();
    void missingAutostartEntryStaysOff();
    void autostartRewriteFailureEndsStartup();
    void stayOnTopAtStart_data();
    void stayOnTopAtStart();
    void readOnlyFolderKeepsTheUsersFilesWithTheUser();
};

void TStartupTest::startsHiddenWithSettingsAndFirstPoll()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath, THttpServer::TReply::Ok(TwoProjects()));
    TProgramFolder Program;
    Program.WriteCategories("Сайты под ключ=5\r\nДизайн=7\r\nПереводы=16\r\n");
    Program.WriteIni(Server.Url(QString()),
                     "[Options]\nRefresh=15\ncategory_id_5=1\ncategory_id_16=1\n");

    bool Started = false;
    const auto Form = Program.Start(&Started);
    QVERIFY(Started);
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
    QCOMPARE(QDir::currentPath(), QDir(Program.Folder.path()).canonicalPath());

    // Hidden: only the tray icon, with the program's icon.
    QVERIFY(Form->CoolTrayIcon1->IsVisible());
    QVERIFY(!Form->CoolTrayIcon1->Icon().isNull());

    // The category list and the settings are in the options dialog.
    QCOMPARE(Form->Categories,
             QStringList({QStringLiteral("Сайты под ключ=5"), QStringLiteral("Дизайн=7"),
                          QStringLiteral("Переводы=16")}));
    QCOMPARE(Form->CategoryKeys,
             QStringList({QStringLiteral("category_id=5"), QStringLiteral("category_id=7"),
                          QStringLiteral("category_id=16")}));
    const QListWidget *List = Form->FrmOptions->CheckListBox1;
    QCOMPARE(List->count(), 3);
    QCOMPARE(List->item(0)->text(), QStringLiteral("Сайты под ключ"));
    QCOMPARE(List->item(1)->text(), QStringLiteral("Дизайн"));
    QCOMPARE(List->item(2)->text(), QStringLiteral("Переводы"));
    QVERIFY(Form->FrmOptions->IsWatched(0));
    QVERIFY(!Form->FrmOptions->IsWatched(1));
    QVERIFY(Form->FrmOptions->IsWatched(2));
    QCOMPARE(Form->FrmOptions->SpinEdit1->value(), 15);
    QVERIFY(!Form->FrmOptions->CheckBox1->isChecked());
    QVERIFY(!Form->FrmOptions->CheckBox3->isChecked());
    QVERIFY(!Form->FrmOptions->isVisible());

    // The first poll ran with those check marks and switched the poll timer on.
    QCOMPARE(Server.Hits(FeedPath), 1);
    QCOMPARE(Form->Projects.Count(), 1);
    QCOMPARE(Form->Projects.At(0).Link, QStringLiteral("http://x/p/2"));
    QCOMPARE(Program.Sound.Played, QStringList{Program.Path(QStringLiteral("notify.wav"))});
    QVERIFY(Form->isVisible());
    QVERIFY(Form->Update()->Timer1.isActive());
    QCOMPARE(Form->Update()->Timer1.interval(), 15 * 60000);
    QVERIFY(!QFile::exists(Program.Path(QStringLiteral("~.dat"))));
}

void TStartupTest::refreshIntoRange_data()
{
    QTest::addColumn<QByteArray>("Stored");
    QTest::addColumn<int>("Minutes");
    QTest::newRow("absent") << QByteArray() << 1;
    QTest::newRow("0") << QByteArray("Refresh=0\n") << 1;
    QTest::newRow("500") << QByteArray("Refresh=500\n") << 60;
    QTest::newRow("negative") << QByteArray("Refresh=-4\n") << 1;
    QTest::newRow("not a number") << QByteArray("Refresh=often\n") << 1;
    QTest::newRow("hexadecimal") << QByteArray("Refresh=$1E\n") << 30;
    QTest::newRow("60") << QByteArray("Refresh=60\n") << 60;
}

void TStartupTest::refreshIntoRange()
{
    QFETCH(QByteArray, Stored);
    QFETCH(int, Minutes);
    THttpServer Server;
    QVERIFY(Server.Listen());
    TProgramFolder Program;
    const auto Form = Program.StartWithOneCategory(Server.Url(QString()), "[Options]\n" + Stored);
    QVERIFY(Form);
    QCOMPARE(Form->FrmOptions->SpinEdit1->value(), Minutes);
    QCOMPARE(Form->Update()->Timer1.interval(), Minutes * 60000);
}

void TStartupTest::failingStepEndsStartup_data()
{
    QTest::addColumn<bool>("WithCategories");
    QTest::addColumn<QByteArray>("Feed");
    QTest::addColumn<QString>("StepText");
    QTest::newRow("no categories.txt")
        << false << TwoProjects() << QStringLiteral("Читаем категории из файла");
    QTest::newRow("error page instead of the feed")
        << true << Fixture("app_error_page.html") << QStringLiteral("Опрос при старте");
    QTest::newRow("empty feed") << true << QByteArray() << QStringLiteral("Опрос при старте");
}

void TStartupTest::failingStepEndsStartup()
{
    QFETCH(bool, WithCategories);
    QFETCH(QByteArray, Feed);
    QFETCH(QString, StepText);
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath, THttpServer::TReply::Ok(Feed));
    TProgramFolder Program;
    if (WithCategories) {
        Program.WriteCategories("Сайты под ключ=5\nДизайн=7\n");
    }
    Program.WriteIni(Server.Url(QString()), "[Options]\ncategory_id_5=1\ncategory_id_7=1\n");
    const QByteArray IniBefore = Program.Read(QStringLiteral("tarvolink-notify.INI"));
    TErrorRecorder Errors;

    bool Started = true;
    const auto Form = Program.Start(&Started);
    QVERIFY(!Started);
    // One box: the step's own text, not the error's, as an error without an owner.
    QCOMPARE(Program.Dialogs.Boxes.size(), 1);
    QCOMPARE(Program.Dialogs.Boxes.first().Kind, QStringLiteral("error"));
    QCOMPARE(Program.Dialogs.Boxes.first().Text, StepText);
    QCOMPARE(Program.Dialogs.Boxes.first().Caption, QStringLiteral("Ошибка"));
    QVERIFY(Errors.Reports.isEmpty());
    QCOMPARE(Server.Hits(FeedPath), WithCategories ? 1 : 0);
    QVERIFY(!QFile::exists(Program.Path(QStringLiteral("~.dat"))));
    QCOMPARE(Program.Read(QStringLiteral("tarvolink-notify.INI")), IniBefore);
}

void TStartupTest::failedFirstDownloadGoesOn_data()
{
    QTest::addColumn<int>("Status");
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
    QTest::newRow("connection refused") << 0;
}

void TStartupTest::failedFirstDownloadGoesOn()
{
    QFETCH(int, Status);
    QUrl Site;
    {
        THttpServer Server;
        QVERIFY(Server.Listen());
        Site = Server.Url(QString());
    }
    THttpServer Server;
    if (Status != 0) {
        QVERIFY(Server.Listen());
        Server.Serve(FeedPath, THttpServer::TReply::WithStatus(Status, TwoProjects()));
        Site = Server.Url(QString());
    }
    TProgramFolder Program;
    Program.WriteCategories("Сайты под ключ=5\n");
    Program.WriteIni(Site, "[Options]\ncategory_id_5=1\n");
    TErrorRecorder Errors;

    bool Started = false;
    const auto Form = Program.Start(&Started);
    QVERIFY(Started);
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
    QVERIFY(Errors.Reports.isEmpty());
    QCOMPARE(Server.Hits(FeedPath), Status != 0 ? 1 : 0);
    QVERIFY(Form->Projects.IsEmpty());
    QVERIFY(Program.Sound.Played.isEmpty());
    QVERIFY(!Form->isVisible());
    QVERIFY(Form->Update()->Timer1.isActive());
    QVERIFY(!QFile::exists(Program.Path(QStringLiteral("~.dat"))));
}

void TStartupTest::emptyCategoryList()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath, THttpServer::TReply::Ok(TwoProjects()));
    TProgramFolder Program;
    Program.WriteCategories(QByteArray());
    Program.WriteIni(Server.Url(QString()), "[Options]\ncategory_id_5=1\n");

    bool Started = false;
    const auto Form = Program.Start(&Started);
    QVERIFY(Started);
    QVERIFY(Form->Categories.isEmpty());
    QCOMPARE(Form->FrmOptions->CheckListBox1->count(), 0);
    QCOMPARE(Server.Hits(FeedPath), 1);
    QVERIFY(Form->Projects.IsEmpty());
}

void TStartupTest::autostartEntryRewrittenAtStart()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    TProgramFolder Program;
    Program.WriteCategories("Дизайн=7\n");
    Program.WriteIni(Server.Url(QString()));
    // An entry left by the program when it lay elsewhere.
    QVERIFY(QDir().mkpath(QFileInfo(Program.AutostartEntry()).path()));
    {
        QFile Entry(Program.AutostartEntry());
        QVERIFY(Entry.open(QIODevice::WriteOnly));
        Entry.write("[Desktop Entry]\nType=Application\nName=TarvolinkNotify\nExec=/old/place\n");
    }

    bool Started = false;
    const auto Form = Program.Start(&Started);
    QVERIFY(Started);
    QVERIFY(Form->FrmOptions->CheckBox1->isChecked());
    QFile Entry(Program.AutostartEntry());
    QVERIFY(Entry.open(QIODevice::ReadOnly));
    const QByteArray Text = Entry.readAll();
    QVERIFY2(Text.contains("Exec=" + QFile::encodeName(Program.Services.ProgramPath) + "\n"),
             Text.constData());
    QVERIFY(!Text.contains("/old/place"));
}

void TStartupTest::missingAutostartEntryStaysOff()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    TProgramFolder Program;
    const auto Form = Program.StartWithOneCategory(Server.Url(QString()));
    QVERIFY(Form);
    QVERIFY(!Form->FrmOptions->CheckBox1->isChecked());
    QVERIFY(!QFile::exists(Program.AutostartEntry()));
}

void TStartupTest::autostartRewriteFailureEndsStartup()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    TProgramFolder Program;
    Program.WriteCategories("Дизайн=7\n");
    Program.WriteIni(Server.Url(QString()));
    // The entry is there but cannot be written again: a folder stands in its place.
    QVERIFY(QDir().mkpath(Program.AutostartEntry()));
    TErrorRecorder Errors;

    bool Started = true;
    const auto Form = Program.Start(&Started);
    QVERIFY(!Started);
    // The box's handler ran inside the start-up: its failure fails the step in progress.
    QCOMPARE(Program.Dialogs.Boxes.size(), 1);
    QCOMPARE(Program.Dialogs.Boxes.first().Text, QStringLiteral("Читаем категории из файла"));
    QVERIFY(Errors.Reports.isEmpty());
    QCOMPARE(Server.Hits(FeedPath), 0);
}

void TStartupTest::stayOnTopAtStart_data()
{
    QTest::addColumn<QByteArray>("Stored");
    QTest::addColumn<bool>("OnTop");
    QTest::newRow("1") << QByteArray("StayOnTop=1\n") << true;
    QTest::newRow("any non-zero number") << QByteArray("StayOnTop=7\n") << true;
    QTest::newRow("0") << QByteArray("StayOnTop=0\n") << false;
    QTest::newRow("absent") << QByteArray() << false;
}

void TStartupTest::stayOnTopAtStart()
{
    QFETCH(QByteArray, Stored);
    QFETCH(bool, OnTop);
    THttpServer Server;
    QVERIFY(Server.Listen());
    TProgramFolder Program;
    const auto Form = Program.StartWithOneCategory(Server.Url(QString()), Stored);
    QVERIFY(Form);
    QCOMPARE(Form->FrmOptions->CheckBox3->isChecked(), OnTop);
    QCOMPARE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint), OnTop);
}

// A program folder the user may not write (a system-wide install): the program reads its
// category list and the distributor's settings there, and keeps everything it writes in the
// user's folders, without a box.
void TStartupTest::readOnlyFolderKeepsTheUsersFilesWithTheUser()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath, THttpServer::TReply::Ok(TwoProjects()));
    TProgramFolder Program;
    Program.Services.IsWritableFolder = [](const QString &) { return false; };
    const QTemporaryDir Runtime;
    QVERIFY(Runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
    const auto Unset = qScopeGuard([] { qunsetenv("XDG_RUNTIME_DIR"); });
    Program.WriteCategories("Сайты под ключ=5\nДизайн=7\n");
    Program.WriteIni(Server.Url(QString()), "[Options]\nRefresh=15\ncategory_id_5=1\n");
    const QByteArray Defaults = Program.Read(QStringLiteral("tarvolink-notify.INI"));
    const QStringList Beside = QDir(Program.Folder.path()).entryList(QDir::Files);
    const QString UserFolder = Program.Config.filePath(QStringLiteral("tarvolink-notify"));
    const QString UserIni = UserFolder + QStringLiteral("/tarvolink-notify.INI");
    TErrorRecorder Errors;

    bool Started = false;
    auto Form = Program.Start(&Started);
    QVERIFY(Started);
    QCOMPARE(Form->SettingsFile(), UserIni);
    QCOMPARE(Form->FrmOptions->SpinEdit1->value(), 15);
    QCOMPARE(Form->Projects.Count(), 1);
    QCOMPARE(Program.Sound.Played, QStringList{Program.Path(QStringLiteral("notify.wav"))});
    // The temporary file went to the runtime folder, and went.
    QCOMPARE(QDir(Runtime.filePath(QStringLiteral("tarvolink-notify"))).entryList(QDir::Files),
             QStringList());
    QVERIFY(!QFileInfo::exists(UserIni));

    // Hiding the window and closing the options dialog write the user's file, which starts
    // from the distributor's settings.
    QVERIFY(Form->isVisible());
    Form->hide();
    QCOMPARE(TIniFile(UserIni).ReadString(QStringLiteral("Main"), QStringLiteral("Site"), {}),
             Server.Url(QString()).toString(QUrl::StripTrailingSlash));
    QVERIFY(TIniFile(UserIni).ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), -1) >= 0);
    Program.Dialogs.OnModal = [&Form](QDialog *) {
        Form->FrmOptions->SpinEdit1->setValue(25);
        Form->FrmOptions->CheckListBox1->item(1)->setCheckState(Qt::Checked);
    };
    Form->OptionsAction->trigger();
    const TIniFile User(UserIni);
    QCOMPARE(User.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 0), 25);
    QVERIFY(User.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_5"), false));
    QVERIFY(User.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_7"), false));
    Form->TarvolinkImageClick();
    QCOMPARE(Program.Urls.Opened, QList<QUrl>{Server.Url(QStringLiteral("/"))});
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
    QVERIFY(Errors.Reports.isEmpty());
    QCOMPARE(Program.Read(QStringLiteral("tarvolink-notify.INI")), Defaults);
    QCOMPARE(QDir(Program.Folder.path()).entryList(QDir::Files), Beside);

    // The next start reads the user's file, and a category list of the user's own.
    Form.reset();
    QFile Own(UserFolder + QStringLiteral("/categories.txt"));
    QVERIFY(Own.open(QIODevice::WriteOnly));
    Own.write("Переводы=16\nДизайн=7\n");
    Own.close();
    Form = Program.Start(&Started);
    QVERIFY(Started);
    QCOMPARE(Form->Categories,
             QStringList({QStringLiteral("Переводы=16"), QStringLiteral("Дизайн=7")}));
    QCOMPARE(Form->FrmOptions->SpinEdit1->value(), 25);
    QVERIFY(!Form->FrmOptions->IsWatched(0));
    QVERIFY(Form->FrmOptions->IsWatched(1));
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
}

QTEST_MAIN(TStartupTest)
#include "tst_startup.moc"
