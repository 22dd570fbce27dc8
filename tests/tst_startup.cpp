// The start-up: the tables, the category list and the settings go into the options dialog,
// the first poll runs, and a failing step stops the program with that step's text.

#include "AppHarness.h"

#include "desktop/TrayIcon.h"
#include "settings/Categories.h"
#include "settings/IniFile.h"
#include "settings/OptionsDialog.h"
#include "settings/ProgramFiles.h"
#include "tests/support/FileWatch.h"
#include "tests/support/HttpServer.h"

#include <QCheckBox>
#include <QListView>
#include <QScopeGuard>
#include <QSpinBox>
#include <QtTest>

#include <sys/stat.h>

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

// Reads a file from the fixture folder, whose path TN_FIXTURES gives as a string literal at
// compile time. A file that cannot be opened gives empty bytes.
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
    void settingsAreReadOnce();
    void autostartEntryRewrittenAtStart();
    void missingAutostartEntryStaysOff();
    void autostartRewriteFailureEndsStartup();
    void stayOnTopAtStart_data();
    void stayOnTopAtStart();
    void readOnlyFolderKeepsTheUsersFilesWithTheUser();
    void sizeLimitsOfTheFilesRead_data();
    void sizeLimitsOfTheFilesRead();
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
    const auto Notifier = Program.Start(&Started);
    QVERIFY(Started);
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
    QCOMPARE(QDir::currentPath(), QDir(Program.Folder.path()).canonicalPath());

    // Hidden: only the tray icon, with the program's icon.
    QVERIFY(Notifier->TrayIcon()->IsVisible());
    QVERIFY(!Notifier->TrayIcon()->Icon().isNull());

    // The category list and the settings are in the options dialog.
    QCOMPARE(Notifier->Categories().Lines(),
             QStringList({QStringLiteral("Сайты под ключ=5"), QStringLiteral("Дизайн=7"),
                          QStringLiteral("Переводы=16")}));
    QCOMPARE(Notifier->Categories().Keys(),
             QStringList({QStringLiteral("category_id=5"), QStringLiteral("category_id=7"),
                          QStringLiteral("category_id=16")}));
    const QAbstractItemModel *List = Notifier->OptionsDialog()->Controls().CategoryList->model();
    QCOMPARE(List->rowCount(), 3);
    QCOMPARE(List->index(0, 0).data().toString(), QStringLiteral("Сайты под ключ"));
    QCOMPARE(List->index(1, 0).data().toString(), QStringLiteral("Дизайн"));
    QCOMPARE(List->index(2, 0).data().toString(), QStringLiteral("Переводы"));
    QVERIFY(Notifier->Categories().IsWatched(0));
    QVERIFY(!Notifier->Categories().IsWatched(1));
    QVERIFY(Notifier->Categories().IsWatched(2));
    QCOMPARE(Notifier->OptionsDialog()->Controls().RefreshField->value(), 15);
    QVERIFY(!Notifier->OptionsDialog()->Controls().AutostartBox->isChecked());
    QVERIFY(!Notifier->OptionsDialog()->Controls().StayOnTopBox->isChecked());
    QVERIFY(!Notifier->OptionsDialog()->isVisible());

    // The first poll ran with those check marks and switched the poll timer on.
    QCOMPARE(Server.Hits(FeedPath), 1);
    QCOMPARE(Notifier->Projects().Count(), 1);
    QCOMPARE(Notifier->Projects().At(0).Link, QStringLiteral("http://x/p/2"));
    QCOMPARE(Program.Sound.Played, QStringList{Program.Path(QStringLiteral("notify.wav"))});
    QVERIFY(Notifier->Window().isVisible());
    QVERIFY(Notifier->Update()->PollTimer.isActive());
    QCOMPARE(Notifier->Update()->PollTimer.interval(), 15 * 60000);
    QVERIFY(!QFile::exists(Program.Path(QStringLiteral("~.dat"))));
}

// The accepted range is 1 to 60 minutes. A number outside it moves to the nearer end, so 500 gives
// 60 and -4 gives 1, while a missing or unreadable value gives 1.
void TStartupTest::refreshIntoRange_data()
{
    QTest::addColumn<QByteArray>("Stored");
    QTest::addColumn<int>("Minutes");
    QTest::newRow("absent") << QByteArray() << 1;
    QTest::newRow("0") << QByteArray("Refresh=0\n") << 1;
    QTest::newRow("500") << QByteArray("Refresh=500\n") << 60;
    QTest::newRow("negative") << QByteArray("Refresh=-4\n") << 1;
    QTest::newRow("not a number") << QByteArray("Refresh=often\n") << 1;
    // A leading "$" marks a hexadecimal number: 1E is 16 + 14 = 30, which is within the range and
    // stays as it is.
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
    const auto Notifier =
        Program.StartWithOneCategory(Server.Url(QString()), "[Options]\n" + Stored);
    QVERIFY(Notifier);
    QCOMPARE(Notifier->OptionsDialog()->Controls().RefreshField->value(), Minutes);
    QCOMPARE(Notifier->Update()->PollTimer.interval(), Minutes * 60000);
}

void TStartupTest::failingStepEndsStartup_data()
{
    QTest::addColumn<bool>("WithCategories");
    QTest::addColumn<QByteArray>("Feed");
    QTest::addColumn<QString>("StepText");
    QTest::newRow("no categories.txt")
        << false << TwoProjects() << QStringLiteral("Читаем категории из файла");
    // In this row and the next the download itself succeeds, and it is the content that fails the
    // step. A download that fails is another case, which does not stop the program: see
    // failedFirstDownloadGoesOn.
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
    const auto Notifier = Program.Start(&Started);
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
    // 0 is no HTTP status; it tells the test to leave the server off.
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
    const auto Notifier = Program.Start(&Started);
    QVERIFY(Started);
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
    QVERIFY(Errors.Reports.isEmpty());
    QCOMPARE(Server.Hits(FeedPath), Status != 0 ? 1 : 0);
    QVERIFY(Notifier->Projects().IsEmpty());
    QVERIFY(Program.Sound.Played.isEmpty());
    QVERIFY(!Notifier->Window().isVisible());
    QVERIFY(Notifier->Update()->PollTimer.isActive());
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
    const auto Notifier = Program.Start(&Started);
    QVERIFY(Started);
    QVERIFY(Notifier->Categories().Count() == 0);
    QCOMPARE(Notifier->OptionsDialog()->Controls().CategoryList->model()->rowCount(), 0);
    QCOMPARE(Server.Hits(FeedPath), 1);
    QVERIFY(Notifier->Projects().IsEmpty());
}

// However many categories there are, the start-up reads the settings file once for them all,
// with the interval, the stay-on-top state, the filter and the exchange's address.
void TStartupTest::settingsAreReadOnce()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath, THttpServer::TReply::Ok(TwoProjects()));
    TProgramFolder Program;
    QByteArray Lines;
    QByteArray Watched = "[Options]\nRefresh=7\n";
    for (int I = 1; I <= 500; ++I) {
        Lines += "Категория " + QByteArray::number(I) + '=' + QByteArray::number(I) + '\n';
        if (I % 100 == 0) {
            Watched += "category_id_" + QByteArray::number(I) + "=1\n";
        }
    }
    Program.WriteCategories(Lines);
    Program.WriteIni(Server.Url(QString()), Watched + "[Filter]\nMinBudget=50\n");
    // The first poll finds the system offline: nothing shows, so nothing else reads the file.
    Program.Services.IsOnline = [] { return false; };
    TOpenings Opened(Program.IniPath());
    QVERIFY(Opened.IsValid());

    bool Started = false;
    const auto Notifier = Program.Start(&Started);
    QVERIFY(Started);
    QCOMPARE(Opened.Take(), 1);
    QCOMPARE(Notifier->Categories().Count(), 500);
    QCOMPARE(Notifier->OptionsDialog()->Refresh(), 7);
    QCOMPARE(Notifier->OptionsDialog()->FilterSettings().MinBudget, 50);
    for (int I = 0; I < 500; ++I) {
        QCOMPARE(Notifier->Categories().IsWatched(I), (I + 1) % 100 == 0);
    }
    // The update after it asks the exchange named there.
    Notifier->Actions().Update->trigger();
    QCOMPARE(Server.Hits(FeedPath), 1);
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
    const auto Notifier = Program.Start(&Started);
    QVERIFY(Started);
    QVERIFY(Notifier->OptionsDialog()->Controls().AutostartBox->isChecked());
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
    const auto Notifier = Program.StartWithOneCategory(Server.Url(QString()));
    QVERIFY(Notifier);
    QVERIFY(!Notifier->OptionsDialog()->Controls().AutostartBox->isChecked());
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
    const auto Notifier = Program.Start(&Started);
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
    // The value is read as a number, and anything but 0 means on.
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
    const auto Notifier = Program.StartWithOneCategory(Server.Url(QString()), Stored);
    QVERIFY(Notifier);
    QCOMPARE(Notifier->OptionsDialog()->Controls().StayOnTopBox->isChecked(), OnTop);
    QCOMPARE(Notifier->Window().StaysOnTop(), OnTop);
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
    auto Notifier = Program.Start(&Started);
    QVERIFY(Started);
    QCOMPARE(Notifier->SettingsFile(), UserIni);
    QCOMPARE(Notifier->OptionsDialog()->Controls().RefreshField->value(), 15);
    QCOMPARE(Notifier->Projects().Count(), 1);
    QCOMPARE(Program.Sound.Played, QStringList{Program.Path(QStringLiteral("notify.wav"))});
    // The temporary file went to the runtime folder, and went.
    QCOMPARE(QDir(Runtime.filePath(QStringLiteral("tarvolink-notify"))).entryList(QDir::Files),
             QStringList());
    QVERIFY(!QFileInfo::exists(UserIni));

    // Hiding the window and closing the options dialog write the user's file, which starts
    // from the distributor's settings.
    QVERIFY(Notifier->Window().isVisible());
    Notifier->Window().hide();
    QCOMPARE(TIniFile(UserIni).ReadString(QStringLiteral("Main"), QStringLiteral("Site"), {}),
             Server.Url(QString()).toString(QUrl::StripTrailingSlash));
    QVERIFY(TIniFile(UserIni).ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), -1) >= 0);
    Program.Dialogs.OnModal = [&Notifier](QDialog *) {
        Notifier->OptionsDialog()->Controls().RefreshField->setValue(25);
        Notifier->Categories().SetWatched(1, true);
    };
    Notifier->Actions().Options->trigger();
    const TIniFile User(UserIni);
    QCOMPARE(User.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 0), 25);
    QVERIFY(User.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_5"), false));
    QVERIFY(User.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_7"), false));
    Notifier->OpenHomePage();
    QCOMPARE(Program.Urls.Opened, QList<QUrl>{Server.Url(QStringLiteral("/"))});
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
    QVERIFY(Errors.Reports.isEmpty());
    QCOMPARE(Program.Read(QStringLiteral("tarvolink-notify.INI")), Defaults);
    QCOMPARE(QDir(Program.Folder.path()).entryList(QDir::Files), Beside);

    // The next start reads the user's file, and a category list of the user's own.
    Notifier.reset();
    QFile Own(UserFolder + QStringLiteral("/categories.txt"));
    QVERIFY(Own.open(QIODevice::WriteOnly));
    Own.write("Переводы=16\nДизайн=7\n");
    Own.close();
    Notifier = Program.Start(&Started);
    QVERIFY(Started);
    QCOMPARE(Notifier->Categories().Lines(),
             QStringList({QStringLiteral("Переводы=16"), QStringLiteral("Дизайн=7")}));
    QCOMPARE(Notifier->OptionsDialog()->Controls().RefreshField->value(), 25);
    QVERIFY(!Notifier->Categories().IsWatched(0));
    QVERIFY(Notifier->Categories().IsWatched(1));
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
}

namespace {

// Bytes of exactly Size bytes: Head, then a comment or a category of padding.
QByteArray PaddedTo(const QByteArray &Head, const QByteArray &Before, const QByteArray &After,
                    qint64 Size)
{
    const qsizetype Padding = qsizetype(Size) - Head.size() - Before.size() - After.size();
    return Head + Before + QByteArray(Padding, 'x') + After;
}

// Puts Kind at FileName: a file of exactly the limit, one a byte larger, a sparse file of 3 GiB
// or a named pipe. The files hold a refresh of 15 minutes or the categories 5 and 7.
void Place(const QString &FileName, const QString &Kind, bool Categories)
{
    const qint64 Limit = Categories ? MaxCategoryListBytes : MaxSettingsFileBytes;
    const QByteArray Head =
        Categories ? QByteArray("Сайты под ключ=5\n") : QByteArray("[Options]\nRefresh=15\n");
    const QByteArray Before = Categories ? QByteArray() : QByteArray("; ");
    const QByteArray After = Categories ? QByteArray("=7\n") : QByteArray("\n");
    QVERIFY(QDir().mkpath(QFileInfo(FileName).absolutePath()));
    if (Kind == QStringLiteral("pipe")) {
        QVERIFY(::mkfifo(QFile::encodeName(FileName).constData(), 0600) == 0);
        return;
    }
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly));
    if (Kind == QStringLiteral("sparse")) {
        QVERIFY(File.resize(qint64(3) << 30));
        return;
    }
    const qint64 Size = Kind == QStringLiteral("over") ? Limit + 1 : Limit;
    const QByteArray Bytes = PaddedTo(Head, Before, After, Size);
    QCOMPARE(File.write(Bytes), Size);
}

// What stands at FileName, to tell that nothing wrote over it.
QString Fingerprint(const QString &FileName)
{
    struct stat Info = {};
    if (::stat(QFile::encodeName(FileName).constData(), &Info) != 0)
        return QStringLiteral("missing");
    QFile File(FileName);
    const QByteArray Start =
        S_ISREG(Info.st_mode) && File.open(QIODevice::ReadOnly) ? File.read(64) : QByteArray();
    return QStringLiteral("%1 %2 %3 %4")
        .arg(Info.st_mode)
        .arg(Info.st_size)
        .arg(Info.st_mtim.tv_nsec)
        .arg(QString::fromLatin1(Start.toHex()));
}

} // namespace

void TStartupTest::sizeLimitsOfTheFilesRead_data()
{
    // Which: the category list, the settings file beside the program, or the administrator's
    // defaults of a system-wide install (its user has no settings file yet).
    QTest::addColumn<QString>("Which");
    QTest::addColumn<QString>("Kind");
    for (const char *Which : {"categories", "settings", "defaults"}) {
        QTest::addRow("%s: as large as taken", Which) << Which << "limit";
        QTest::addRow("%s: a byte larger", Which) << Which << "over";
        QTest::addRow("%s: a sparse file of 3 GiB", Which) << Which << "sparse";
        QTest::addRow("%s: a named pipe", Which) << Which << "pipe";
    }
}

// Each file the start-up reads is read only up to a limit that real files never reach, and
// whatever lies in its place beyond that costs neither the memory nor the time its size would.
// A category list that cannot be read stops the start-up at its step; settings that cannot be
// read give the defaults, and the file in their place is never written over: the write that
// closing the options dialog makes fails with the reason.
void TStartupTest::sizeLimitsOfTheFilesRead()
{
    QFETCH(QString, Which);
    QFETCH(QString, Kind);
    const bool Readable = Kind == QStringLiteral("limit");
    TProgramFolder Program;
    // Offline: a poll of settings read as defaults would go to the exchange itself.
    Program.Services.IsOnline = [] { return false; };
    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    QString FileName;
    QString UserIni;
    if (Which == QStringLiteral("defaults")) {
        // A system-wide install, with the administrator's folder and the runtime folder the
        // test's own.
        Program.Services.ProgramPath =
            TProgramEnvironment::FromSystem().SystemFolder + QStringLiteral("/tarvolink-notify");
        const QString Admin = Root.filePath(QStringLiteral("xdg/tarvolink-notify"));
        QVERIFY(QDir().mkpath(Admin));
        QFile List(Admin + QStringLiteral("/categories.txt"));
        QVERIFY(List.open(QIODevice::WriteOnly));
        List.write("Дизайн=7\n");
        List.close();
        FileName = Admin + QStringLiteral("/tarvolink-notify.INI");
        UserIni = Program.Config.filePath(QStringLiteral("tarvolink-notify/tarvolink-notify.INI"));
        QVERIFY(MakePrivateFolder(Root.filePath(QStringLiteral("run"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Root.filePath(QStringLiteral("xdg"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Root.filePath(QStringLiteral("run"))));
    } else if (Which == QStringLiteral("settings")) {
        Program.WriteCategories("Дизайн=7\n");
        FileName = Program.IniPath();
    } else {
        Program.WriteIni(QUrl(QStringLiteral("http://127.0.0.1:9")), "[Options]\nRefresh=15\n");
        FileName = Program.Path(QStringLiteral("categories.txt"));
    }
    const auto Unset = qScopeGuard([] {
        qunsetenv("XDG_CONFIG_DIRS");
        qunsetenv("XDG_RUNTIME_DIR");
    });
    Place(FileName, Kind, Which == QStringLiteral("categories"));
    const QString Before = Fingerprint(FileName);
    TErrorRecorder Errors;

    bool Started = false;
    const auto Notifier = Program.Start(&Started);
    if (Which == QStringLiteral("categories")) {
        QCOMPARE(Started, Readable);
        if (Readable) {
            QCOMPARE(Notifier->Categories().Count(), 2);
            const qsizetype Padding = qsizetype(MaxCategoryListBytes) -
                                      QByteArrayLiteral("Сайты под ключ=5\n").size() - 3;
            QCOMPARE(Notifier->Categories().Lines().last(),
                     QString(Padding, u'x') + QStringLiteral("=7"));
            QCOMPARE(Notifier->OptionsDialog()->Controls().RefreshField->value(), 15);
            QVERIFY(Program.Dialogs.Boxes.isEmpty());
        } else {
            QCOMPARE(Program.Dialogs.ErrorTexts(),
                     QStringList{QStringLiteral("Ошибка: Читаем категории из файла")});
        }
        QCOMPARE(Fingerprint(FileName), Before);
        return;
    }

    QVERIFY(Started);
    QVERIFY(Program.Dialogs.Boxes.isEmpty());
    QCOMPARE(Notifier->OptionsDialog()->Controls().RefreshField->value(), Readable ? 15 : 1);
    Program.Dialogs.OnModal = [&Notifier](QDialog *) {
        Notifier->OptionsDialog()->Controls().RefreshField->setValue(25);
    };
    Notifier->Actions().Options->trigger();
    QCOMPARE(Fingerprint(FileName), Before);
    if (Which == QStringLiteral("defaults")) {
        // The user's file starts as a copy of readable defaults, which with the new keys
        // would be larger than any settings file may be; otherwise it starts empty.
        QCOMPARE(QFileInfo::exists(UserIni), !Readable);
        if (!Readable) {
            QCOMPARE(TIniFile(UserIni).ReadInteger(QStringLiteral("Options"),
                                                   QStringLiteral("Refresh"), 0),
                     25);
            QVERIFY(Errors.Reports.isEmpty());
            return;
        }
        FileName = UserIni;
    }
    // A write over the file would lose it, or make one larger than is read.
    QCOMPARE(Errors.Reports.size(), 1);
    QVERIFY2(
        Errors.Reports.first().startsWith(QStringLiteral("Не удалось записать файл настроек %1: ")
                                              .arg(QDir::toNativeSeparators(FileName))),
        qPrintable(Errors.Reports.first()));
    const QString Reason = Kind == QStringLiteral("pipe") ? QStringLiteral("это не обычный файл")
                                                          : QStringLiteral("больше 1 МиБ");
    QVERIFY2(Errors.Reports.first().contains(Reason), qPrintable(Errors.Reports.first()));
}

// The form, its dialog and the tray icon are widgets, so this test needs a full QApplication, not
// the guiless main.
QTEST_MAIN(TStartupTest)
#include "tst_startup.moc"
