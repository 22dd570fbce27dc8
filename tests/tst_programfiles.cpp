#include "settings/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestProgramFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whereTheFilesLie_data();
    void whereTheFilesLie();
    void usersCategoryListForAReadOnlyFolder_data();
    void usersCategoryListForAReadOnlyFolder();
    void distributorsDefaultsCopiedOnTheFirstWrite();
    void systemAnswersWritability();
    void runtimeFolder_data();
    void runtimeFolder();
    void makePrivateFolder_data();
    void makePrivateFolder();

private:
    QTemporaryDir FRoot;
    // A runtime folder as the system makes it: the user's, mode 0700.
    QString FRuntime = FRoot.filePath(QStringLiteral("run"));
};

namespace {

const QString Program = QStringLiteral("/usr/lib/tarvolink-notify/tarvolink-notify");

TProgramEnvironment Environment(bool Writable, const QString &Config, const QString &Runtime,
                                const QString &Cache, const QString &Home)
{
    TProgramEnvironment Environment;
    Environment.IsWritable = [Writable](const QString &Folder) {
        // Only the program folder is asked about.
        if (Folder != QStringLiteral("/usr/lib/tarvolink-notify"))
            qFatal("asked about %s", qPrintable(Folder));
        return Writable;
    };
    Environment.ConfigHome = Config;
    Environment.RuntimeDir = Runtime;
    Environment.CacheHome = Cache;
    Environment.Home = Home;
    return Environment;
}

void WriteFile(const QString &FileName, const QByteArray &Bytes)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size())
        qFatal("cannot write %s", qPrintable(FileName));
}

QByteArray Contents(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArrayLiteral("<missing>");
}

} // namespace

void TestProgramFiles::whereTheFilesLie_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("defaults");
    QTest::addColumn<QString>("temp");

    // "$RUN" stands for a runtime folder of the user's that is fit for use.
    const QString Beside = QStringLiteral("/usr/lib/tarvolink-notify/tarvolink-notify.INI");
    const QString Folder = QStringLiteral("/usr/lib/tarvolink-notify");
    QTest::newRow("writable folder: everything beside the program")
        << true << "/home/u/cfg"
        << "$RUN"
        << "/home/u/cch" << Beside << QString() << Folder;
    QTest::newRow("writable folder, nothing set")
        << true << QString() << QString() << QString() << Beside << QString() << Folder;

    QTest::newRow("read-only folder: the user's folders")
        << false << "/home/u/cfg"
        << "$RUN"
        << "/home/u/cch"
        << "/home/u/cfg/tarvolink-notify/tarvolink-notify.INI" << Beside << "$RUN/tarvolink-notify";
    QTest::newRow("read-only folder, a runtime folder unfit for use: the cache folder")
        << false << "/home/u/cfg"
        << "/nonexistent/run"
        << "/home/u/cch"
        << "/home/u/cfg/tarvolink-notify/tarvolink-notify.INI" << Beside
        << "/home/u/cch/tarvolink-notify";
    QTest::newRow("read-only folder, nothing set: under the home")
        << false << QString() << QString() << QString()
        << "/home/u/.config/tarvolink-notify/tarvolink-notify.INI" << Beside
        << "/home/u/.cache/tarvolink-notify";
    QTest::newRow("no runtime folder: the cache folder")
        << false << QString() << QString() << "/home/u/cch"
        << "/home/u/.config/tarvolink-notify/tarvolink-notify.INI" << Beside
        << "/home/u/cch/tarvolink-notify";
    QTest::newRow("relative paths count as unset")
        << false << "cfg"
        << "run"
        << "./cch"
        << "/home/u/.config/tarvolink-notify/tarvolink-notify.INI" << Beside
        << "/home/u/.cache/tarvolink-notify";
    QTest::newRow("paths cleaned")
        << false << "/home/u/cfg/"
        << "$RUN//"
        << "/x"
        << "/home/u/cfg/tarvolink-notify/tarvolink-notify.INI" << Beside << "$RUN/tarvolink-notify";
}

void TestProgramFiles::whereTheFilesLie()
{
    QFETCH(bool, writable);
    QFETCH(QString, config);
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, settings);
    QFETCH(QString, defaults);
    QFETCH(QString, temp);
    QVERIFY(MakePrivateFolder(FRuntime));
    runtime.replace(QStringLiteral("$RUN"), FRuntime);
    temp.replace(QStringLiteral("$RUN"), FRuntime);

    const TProgramFiles Files(
        Program, Environment(writable, config, runtime, cache, QStringLiteral("/home/u")));
    QCOMPARE(Files.ReadOnlyFolder(), !writable);
    QCOMPARE(Files.ProgramFolder(), QStringLiteral("/usr/lib/tarvolink-notify"));
    QCOMPARE(Files.SettingsFile(), settings);
    QCOMPARE(Files.DefaultsFile(), defaults);
    QCOMPARE(Files.Settings().FileName(), settings);
    QCOMPARE(Files.Settings().DefaultsFile(), defaults);
    QCOMPARE(Files.TempFolder(), temp);
    // The sound and, unless the user has one, the category list are the program's.
    QCOMPARE(Files.SoundFile(), QStringLiteral("/usr/lib/tarvolink-notify/notify.wav"));
    QCOMPARE(Files.CategoryList(), QStringLiteral("/usr/lib/tarvolink-notify/categories.txt"));
}

void TestProgramFiles::usersCategoryListForAReadOnlyFolder_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("usersList");
    QTest::addColumn<bool>("expectUsers");
    QTest::newRow("read-only, the user has a list") << false << true << true;
    QTest::newRow("read-only, the user has none") << false << false << false;
    QTest::newRow("writable: the folder's list, whatever the user has") << true << true << false;
}

void TestProgramFiles::usersCategoryListForAReadOnlyFolder()
{
    QFETCH(bool, writable);
    QFETCH(bool, usersList);
    QFETCH(bool, expectUsers);

    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    const QString ProgramFolder = Root.filePath(QStringLiteral("program"));
    const QString Config = Root.filePath(QStringLiteral("config"));
    WriteFile(ProgramFolder + QStringLiteral("/categories.txt"), "Дизайн=7\n");
    const QString Users = Config + QStringLiteral("/tarvolink-notify/categories.txt");
    if (usersList)
        WriteFile(Users, "Тексты=9\n");

    TProgramEnvironment Environment;
    Environment.IsWritable = [writable](const QString &) { return writable; };
    Environment.ConfigHome = Config;
    Environment.Home = Root.path();
    const TProgramFiles Files(ProgramFolder + QStringLiteral("/tarvolink-notify"), Environment);
    QCOMPARE(Files.CategoryList(),
             expectUsers ? Users : ProgramFolder + QStringLiteral("/categories.txt"));
}

// A read-only folder with the distributor's settings: they read as the user's settings
// until the first write, which starts the user's file from a copy of them.
void TestProgramFiles::distributorsDefaultsCopiedOnTheFirstWrite()
{
    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    const QString ProgramFolder = Root.filePath(QStringLiteral("program"));
    const QByteArray Defaults = "; the distributor's settings\r\n"
                                "[Main]\r\n"
                                "Site=http://exchange.test\r\n"
                                "\r\n"
                                "[Options]\r\n"
                                "Refresh=5\r\n";
    WriteFile(ProgramFolder + QStringLiteral("/tarvolink-notify.INI"), Defaults);

    TProgramEnvironment Environment;
    Environment.IsWritable = [](const QString &) { return false; };
    Environment.ConfigHome = Root.filePath(QStringLiteral("config/nested"));
    Environment.Home = Root.path();
    const TProgramFiles Files(ProgramFolder + QStringLiteral("/tarvolink-notify"), Environment);
    QVERIFY(!QFile::exists(Files.SettingsFile()));

    TIniFile Ini = Files.Settings();
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), QString()),
             QStringLiteral("http://exchange.test"));
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 5);

    // The first write makes the user's folder and keeps every default.
    Ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), 550);
    QCOMPARE(Contents(Files.SettingsFile()), "; the distributor's settings\r\n"
                                             "[Main]\r\n"
                                             "Site=http://exchange.test\r\n"
                                             "Top=550\r\n"
                                             "\r\n"
                                             "[Options]\r\n"
                                             "Refresh=5\r\n");
    QCOMPARE(Contents(Files.DefaultsFile()), Defaults);

    // From now on the user's file alone counts: a key it lacks reads as the caller's
    // default, not as the distributor's value.
    WriteFile(Files.DefaultsFile(), "[Main]\nSite=http://other.test\nStayOnTop=1\n");
    Ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 9);
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), QString()),
             QStringLiteral("http://exchange.test"));
    QCOMPARE(Ini.ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), false), false);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 9);
    QCOMPARE(QDir(ProgramFolder).entryList(QDir::Files), {QStringLiteral("tarvolink-notify.INI")});
}

// The system's answer: a folder the process may write is writable; one it cannot reach
// (here under a regular file, which holds for root too) is not. The settings file follows.
void TestProgramFiles::systemAnswersWritability()
{
    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    WriteFile(Root.filePath(QStringLiteral("file")), "x");
    const QString Config = Root.filePath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config));

    const QString Writable = Root.filePath(QStringLiteral("tarvolink-notify"));
    QVERIFY(!TProgramFiles(Writable, TProgramEnvironment::FromSystem()).ReadOnlyFolder());
    QCOMPARE(ProgramSettingsFile(Writable), Root.filePath(QStringLiteral("tarvolink-notify.INI")));

    const QString Unreachable = Root.filePath(QStringLiteral("file/lib/tarvolink-notify"));
    QVERIFY(TProgramFiles(Unreachable, TProgramEnvironment::FromSystem()).ReadOnlyFolder());
    QCOMPARE(ProgramSettingsFile(Unreachable),
             Config + QStringLiteral("/tarvolink-notify/tarvolink-notify.INI"));
}

void TestProgramFiles::runtimeFolder_data()
{
    QTest::addColumn<QString>("Made");
    QTest::addColumn<QString>("Variable");
    QTest::addColumn<bool>("Fit");
    // Made: what stands at "run" below the test's root; Variable names it ("$RUN") or not.
    QTest::newRow("a folder of the user's, mode 0700") << "private"
                                                       << "$RUN" << true;
    QTest::newRow("a link to such a folder") << "link"
                                             << "$RUN" << true;
    QTest::newRow("unset") << "private"
                           << "" << false;
    QTest::newRow("relative") << "private"
                              << "run" << false;
    QTest::newRow("missing") << ""
                             << "$RUN" << false;
    QTest::newRow("open to the group") << "0750"
                                       << "$RUN" << false;
    QTest::newRow("open to others") << "0701"
                                    << "$RUN" << false;
    QTest::newRow("not even the user's to write") << "0500"
                                                  << "$RUN" << false;
    QTest::newRow("another user's, as su and sudo -E leave it") << "other"
                                                                << "$RUN" << false;
    QTest::newRow("a file") << "file"
                            << "$RUN" << false;
}

// The runtime folder counts only as the desktop's conventions make it; anything else gives the
// program's folder in the cache, for the single-instance claim and the temporary file alike.
void TestProgramFiles::runtimeFolder()
{
    QFETCH(QString, Made);
    QFETCH(QString, Variable);
    QFETCH(bool, Fit);
    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    const QString Run = Root.filePath(QStringLiteral("run"));
    const QByteArray Path = QFile::encodeName(Run);
    if (Made == QStringLiteral("file")) {
        WriteFile(Run, "x");
    } else if (Made == QStringLiteral("link")) {
        QVERIFY(MakePrivateFolder(Root.filePath(QStringLiteral("real"))));
        QVERIFY(QFile::link(Root.filePath(QStringLiteral("real")), Run));
    } else if (!Made.isEmpty()) {
        QVERIFY(::mkdir(Path.constData(), 0700) == 0);
    }
    if (Made.startsWith(u'0')) {
        QVERIFY(::chmod(Path.constData(), static_cast<mode_t>(Made.toInt(nullptr, 8))) == 0);
    }
    if (Made == QStringLiteral("other")) {
        if (::geteuid() != 0) {
            QSKIP("giving a folder to another user needs root");
        }
        QVERIFY(::chown(Path.constData(), 4242, 4242) == 0);
    }

    TProgramEnvironment Environment;
    Environment.IsWritable = [](const QString &) { return false; };
    Environment.RuntimeDir = QString(Variable).replace(QStringLiteral("$RUN"), Run);
    Environment.CacheHome = Root.filePath(QStringLiteral("cache"));
    Environment.Home = Root.path();
    const QString Cache = Root.filePath(QStringLiteral("cache/tarvolink-notify"));
    QCOMPARE(CacheFolder(Environment), Cache);
    QCOMPARE(RuntimeFolder(Environment), Fit ? Run : Cache);
    const QString Temp = Fit ? Run + QStringLiteral("/tarvolink-notify") : Cache;
    QCOMPARE(ProgramRuntimeFolder(Environment), Temp);
    QCOMPARE(
        TProgramFiles(QStringLiteral("/usr/lib/tarvolink-notify/tarvolink-notify"), Environment)
            .TempFolder(),
        Temp);
}

void TestProgramFiles::makePrivateFolder_data()
{
    QTest::addColumn<QString>("Made");
    QTest::addColumn<bool>("Private");
    QTest::newRow("missing, with the folders above it") << "" << true;
    QTest::newRow("the user's, open to others") << "0755" << true;
    QTest::newRow("the user's, not writable") << "0500" << true;
    QTest::newRow("already private") << "0700" << true;
    QTest::newRow("a file in the way") << "file" << false;
    QTest::newRow("a link") << "link" << false;
    QTest::newRow("another user's") << "other" << false;
}

// The cache folder stands in for the runtime folder: it is made, or narrowed, to 0700.
void TestProgramFiles::makePrivateFolder()
{
    QFETCH(QString, Made);
    QFETCH(bool, Private);
    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    const QString Folder = Root.filePath(QStringLiteral("cache/tarvolink-notify"));
    const QByteArray Path = QFile::encodeName(Folder);
    QVERIFY(QDir().mkpath(Root.filePath(QStringLiteral("cache"))));
    if (Made == QStringLiteral("file")) {
        WriteFile(Folder, "x");
    } else if (Made == QStringLiteral("link")) {
        QVERIFY(QDir().mkpath(Root.filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(Root.filePath(QStringLiteral("elsewhere")), Folder));
    } else if (!Made.isEmpty()) {
        QVERIFY(::mkdir(Path.constData(), 0700) == 0);
        if (Made.startsWith(u'0')) {
            QVERIFY(::chmod(Path.constData(), static_cast<mode_t>(Made.toInt(nullptr, 8))) == 0);
        } else if (::geteuid() != 0) {
            QSKIP("giving a folder to another user needs root");
        } else {
            QVERIFY(::chown(Path.constData(), 4242, 4242) == 0);
        }
    }
    QCOMPARE(MakePrivateFolder(Folder), Private);
    QCOMPARE(IsPrivateFolder(Folder), Private);
}

QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
