/*
 * Checks where a program's settings, defaults, category list, sound, temporary files and autostart
 * command are found. Most tests fill a TProgramEnvironment by hand, build TProgramFiles from a
 * program path and that environment, and compare the paths it answers; files are laid out on disk
 * first where the answer depends on what exists. Only systemAnswersWritability takes its
 * environment from the running system. The last three tests leave TProgramFiles mostly aside and
 * check the folder functions beneath it: which runtime folder is fit for use, how the cache folder
 * is made private, and which of the two is chosen.
 */
#include "settings/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Qt Test runs the private slots in the order they are declared. A slot with a twin ending in
// _data runs once for each row the twin adds, so a new pair needs both declarations and names that
// match exactly.
class TestProgramFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whereTheFilesLie_data();
    void whereTheFilesLie();
    void usersCategoryListForAReadOnlyFolder_data();
    void usersCategoryListForAReadOnlyFolder();
    void distributorsDefaultsCopiedOnTheFirstWrite();
    void categoryListOfASystemInstall_data();
    void categoryListOfASystemInstall();
    void administratorsDefaultsOfASystemInstall_data();
    void administratorsDefaultsOfASystemInstall();
    void dataFolder_data();
    void dataFolder();
    void autostartCommand_data();
    void autostartCommand();
    void systemAnswersWritability();
    void runtimeFolder_data();
    void runtimeFolder();
    void makePrivateFolder_data();
    void makePrivateFolder();
    void chooseRuntimeFolder_data();
    void chooseRuntimeFolder();

private:
    // Must stay above FRuntime: members are initialised in the order they are declared, and
    // FRuntime's path is built from this folder. One object serves the whole run, so what a row
    // makes here is still there for the next row. The folder is removed when the object is
    // destroyed.
    QTemporaryDir FRoot;
    // A runtime folder as the system makes it: the user's, mode 0700.
    QString FRuntime = FRoot.filePath(QStringLiteral("run"));
};

namespace {

// The path need not exist: the tests that use it put no file there and look only at the paths
// derived from it.
const QString Program = QStringLiteral("/usr/lib/tarvolink-notify/tarvolink-notify");

// Fills in what whereTheFilesLie varies; ConfigDirs and the fields not named here keep their
// initial values. The local variable hides the function's own name inside the body.
TProgramEnvironment Environment(bool Writable, const QString &Config, const QString &Runtime,
                                const QString &Cache, const QString &Home)
{
    TProgramEnvironment Environment;
    // Captured by value, because the callback is called after this function has returned. qFatal
    // ends the whole run here: the test macros leave a function with a bare return, which a
    // callback that must give a bool cannot use.
    Environment.IsWritable = [Writable](const QString &Folder) {
        // Only the program folder is asked about.
        if (Folder != QStringLiteral("/usr/lib/tarvolink-notify"))
            qFatal("asked about %s", qPrintable(Folder));
        return Writable;
    };
    // Deliberately not the folder of Program, so that by default the program does not count as a
    // system-wide install. A row that wants one replaces this value.
    Environment.SystemFolder = QStringLiteral("/usr/local/lib/tarvolink-notify");
    Environment.ConfigHome = Config;
    Environment.RuntimeDir = Runtime;
    Environment.CacheHome = Cache;
    Environment.Home = Home;
    return Environment;
}

// Makes the folders above the file as well, and replaces a file that is already there. A failure
// stops the run, since every check after it would rest on a file that is not as expected.
void WriteFile(const QString &FileName, const QByteArray &Bytes)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile File(FileName);
    // Opened without the Text flag, so the bytes reach the disk as given; the tests that compare
    // line ends rely on it.
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size())
        qFatal("cannot write %s", qPrintable(FileName));
}

// A file that cannot be opened gives a marker instead of an empty array, so a failed comparison
// tells a missing file from an empty one.
QByteArray Contents(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArrayLiteral("<missing>");
}

} // namespace

// Each row must stream its values in the order of the addColumn calls, with matching types; a
// plain string literal goes into a QString column. The paths may hold "$RUN" and "$XDG", which the
// test replaces, because the temporary root is not known until the run.
void TestProgramFiles::whereTheFilesLie_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("defaults");
    QTest::addColumn<QString>("temp");
    // The build's system folder, when it is the program's; "" keeps another one.
    QTest::addColumn<QString>("systemFolder");
    QTest::addColumn<QString>("configDirs");
    QTest::addColumn<QStringList>("adminFolders");

    // "$RUN" stands for a runtime folder of the user's that is fit for use.
    const QString Beside = QStringLiteral("/usr/lib/tarvolink-notify/tarvolink-notify.INI");
    const QString Folder = QStringLiteral("/usr/lib/tarvolink-notify");
    // The user's folders are all set and fit for use, and still none is used: a writable program
    // folder takes the settings and the temporary files. There are no separate defaults, since the
    // settings file already lies where they would be.
    QTest::newRow("writable folder: everything beside the program")
        << true << "/home/u/cfg"
        << "$RUN"
        << "/home/u/cch" << Beside << QString() << Folder << QString() << QString()
        << QStringList();
    QTest::newRow("writable folder, nothing set")
        << true << QString() << QString() << QString() << Beside << QString() << Folder << QString()
        << QString() << QStringList();

    // The file beside the program turns from settings into defaults once the folder is read-only.
    // The temporary files get a subfolder of the runtime folder, because that folder is shared
    // with other programs.
    QTest::newRow("read-only folder: the user's folders")
        << false << "/home/u/cfg"
        << "$RUN"
        << "/home/u/cch"
        << "/home/u/cfg/tarvolink-notify/tarvolink-notify.INI" << Beside << "$RUN/tarvolink-notify"
        << QString() << QString() << QStringList();
    QTest::newRow("read-only folder, a runtime folder unfit for use: the cache folder")
        << false << "/home/u/cfg"
        << "/nonexistent/run"
        << "/home/u/cch"
        << "/home/u/cfg/tarvolink-notify/tarvolink-notify.INI" << Beside
        << "/home/u/cch/tarvolink-notify" << QString() << QString() << QStringList();
    QTest::newRow("read-only folder, nothing set: under the home")
        << false << QString() << QString() << QString()
        << "/home/u/.config/tarvolink-notify/tarvolink-notify.INI" << Beside
        << "/home/u/.cache/tarvolink-notify" << QString() << QString() << QStringList();
    QTest::newRow("no runtime folder: the cache folder")
        << false << QString() << QString() << "/home/u/cch"
        << "/home/u/.config/tarvolink-notify/tarvolink-notify.INI" << Beside
        << "/home/u/cch/tarvolink-notify" << QString() << QString() << QStringList();
    // Each variable is set, but to a path that does not start at the root. The expected values are
    // the same as in the row with nothing set: .config and .cache under the home.
    QTest::newRow("relative paths count as unset")
        << false << "cfg"
        << "run"
        << "./cch"
        << "/home/u/.config/tarvolink-notify/tarvolink-notify.INI" << Beside
        << "/home/u/.cache/tarvolink-notify" << QString() << QString() << QStringList();
    // The trailing and doubled slashes must not show in the answers: "/home/u/cfg/" gives
    // "/home/u/cfg/tarvolink-notify/tarvolink-notify.INI". The cache path "/x" is absolute too,
    // but does not appear, because the runtime folder is fit for use.
    QTest::newRow("paths cleaned")
        << false << "/home/u/cfg/"
        << "$RUN//"
        << "/x"
        << "/home/u/cfg/tarvolink-notify/tarvolink-notify.INI" << Beside << "$RUN/tarvolink-notify"
        << QString() << QString() << QStringList();

    // A system-wide install never keeps the settings beside itself, even where the folder
    // could be written (by root): writability is not asked.
    const QString System = QStringLiteral("/usr/lib/tarvolink-notify");
    const QString User = QStringLiteral("/home/u/.config/tarvolink-notify/tarvolink-notify.INI");
    // "$XDG" stands for a folder of the test's own that holds no administrator's file. Where
    // the list names no absolute folder, the administrator's folder is the machine's /etc/xdg,
    // which may hold one: its defaults ("-") are not the test's to say.
    QTest::newRow("system install: the user's folders, the administrator's in $XDG_CONFIG_DIRS")
        << true << QString() << QString() << QString() << User << QString()
        << "/home/u/.cache/tarvolink-notify" << System << "$XDG"
        << QStringList{"$XDG/tarvolink-notify"};
    // The system folder is recognised although it ends in a slash and the folder taken from the
    // program's path does not, so the two are not compared as raw text.
    QTest::newRow("system install named with a trailing slash")
        << true << QString() << "$RUN" << QString() << User << QString() << "$RUN/tarvolink-notify"
        << System + u'/' << "$XDG" << QStringList{"$XDG/tarvolink-notify"};
    // The list splits at the colons into "$XDG/site", "etc", an empty entry and "//$XDG//other/".
    // The second and third are not absolute and drop out. The last begins with a slash and is
    // cleaned to "$XDG/other", so two folders remain, in the order they were listed.
    QTest::newRow("system install, $XDG_CONFIG_DIRS in its order, relative entries left out")
        << false << QString() << QString() << QString() << User << QString()
        << "/home/u/.cache/tarvolink-notify" << System << "$XDG/site:etc:://$XDG//other/"
        << QStringList{"$XDG/site/tarvolink-notify", "$XDG/other/tarvolink-notify"};
    QTest::newRow("system install, $XDG_CONFIG_DIRS unset: /etc/xdg")
        << true << QString() << QString() << QString() << User << "-"
        << "/home/u/.cache/tarvolink-notify" << System << QString()
        << QStringList{"/etc/xdg/tarvolink-notify"};
    // A list that is set but holds no absolute entry is treated like an unset one: "xdg" drops out
    // and /etc/xdg takes its place.
    QTest::newRow("system install, only relative entries: /etc/xdg")
        << true << QString() << QString() << QString() << User << "-"
        << "/home/u/.cache/tarvolink-notify" << System << "xdg"
        << QStringList{"/etc/xdg/tarvolink-notify"};
}

// Runs each row against a program path that the test does not create. What the rows vary is the
// answer about writability, the variables and whether the program's folder is the system folder.
void TestProgramFiles::whereTheFilesLie()
{
    QFETCH(bool, writable);
    QFETCH(QString, config);
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, settings);
    QFETCH(QString, defaults);
    QFETCH(QString, temp);
    // Has to come before TProgramFiles is built, since "$RUN" counts only if the folder exists and
    // is private. It is repeated for each row without harm, because a folder that is already
    // private is accepted as it is.
    QVERIFY(MakePrivateFolder(FRuntime));
    runtime.replace(QStringLiteral("$RUN"), FRuntime);
    temp.replace(QStringLiteral("$RUN"), FRuntime);

    QFETCH(QString, systemFolder);
    QFETCH(QString, configDirs);
    QFETCH(QStringList, adminFolders);
    const QString Xdg = FRoot.filePath(QStringLiteral("xdg"));
    configDirs.replace(QStringLiteral("$XDG"), Xdg);
    // Changes each string of the list in place, so the comparison below sees full paths in the
    // expected order.
    adminFolders.replaceInStrings(QStringLiteral("$XDG"), Xdg);

    TProgramEnvironment Given =
        Environment(writable, config, runtime, cache, QStringLiteral("/home/u"));
    const bool System = !systemFolder.isEmpty();
    if (System) {
        Given.SystemFolder = systemFolder;
        // Replaces the callback with one that ends the run, which turns "is not asked" into
        // something the test can prove. The return type has to be written out: the body returns no
        // value, so it would otherwise be deduced as void.
        Given.IsWritable = [](const QString &Folder) -> bool {
            qFatal("asked whether a system install may write %s", qPrintable(Folder));
        };
    }
    Given.ConfigDirs = configDirs;
    const TProgramFiles Files(Program, Given);
    QCOMPARE(Files.SystemInstall(), System);
    // A system install counts as read-only whatever the writability column says. The first system
    // row has writable set to true and still expects true here.
    QCOMPARE(Files.ReadOnlyFolder(), System || !writable);
    QCOMPARE(Files.AdminFolders(), adminFolders);
    QCOMPARE(Files.ProgramFolder(), QStringLiteral("/usr/lib/tarvolink-notify"));
    QCOMPARE(Files.SettingsFile(), settings);
    // The object that reads and writes the settings must work on the same two files that the path
    // methods name; the defaults are compared the same way further down.
    QCOMPARE(Files.Settings().FileName(), settings);
    if (defaults == QStringLiteral("-")) {
        // None, or the machine's own administrator's file.
        const QString Machine = adminFolders.first() + QStringLiteral("/tarvolink-notify.INI");
        QVERIFY2(Files.DefaultsFile().isEmpty() || Files.DefaultsFile() == Machine,
                 qPrintable(Files.DefaultsFile()));
    } else {
        QCOMPARE(Files.DefaultsFile(), defaults);
    }
    QCOMPARE(Files.Settings().DefaultsFile(), Files.DefaultsFile());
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
    // The user's list exists in this row and must be passed over: a writable folder is complete in
    // itself, as it is for the settings.
    QTest::newRow("writable: the folder's list, whatever the user has") << true << true << false;
}

// Both lists lie on disk under a temporary root, since here the answer depends on whether the
// user's file exists. No system folder is set, so this covers only programs that are not installed
// system-wide.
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
    // Points the home into the temporary root as well, so that no path derived from it can lead to
    // the real user's files.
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
    // The comment line, the empty line between the sections and the CRLF ends are there to be
    // kept: the test later compares the user's file byte for byte with this text plus one key.
    const QByteArray Defaults = "; the distributor's settings\r\n"
                                "[Main]\r\n"
                                "Site=http://exchange.test\r\n"
                                "\r\n"
                                "[Options]\r\n"
                                "Refresh=5\r\n";
    WriteFile(ProgramFolder + QStringLiteral("/tarvolink-notify.INI"), Defaults);

    TProgramEnvironment Environment;
    Environment.IsWritable = [](const QString &) { return false; };
    // Neither "config" nor "nested" exists, so the first write has to make several levels of
    // folders and not just the last one.
    Environment.ConfigHome = Root.filePath(QStringLiteral("config/nested"));
    Environment.Home = Root.path();
    const TProgramFiles Files(ProgramFolder + QStringLiteral("/tarvolink-notify"), Environment);
    // Asking for the path must not create the file. Were it there already, the reads below would
    // no longer show the distributor's values.
    QVERIFY(!QFile::exists(Files.SettingsFile()));

    TIniFile Ini = Files.Settings();
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), QString()),
             QStringLiteral("http://exchange.test"));
    // The caller's default is 1, so the 5 can only come from the distributor's file.
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 5);

    // The first write makes the user's folder and keeps every default.
    Ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), 550);
    // The new key goes after the last key of its section and before the empty line that parts it
    // from the next, with the line end the file already uses. Everything else is as it was in the
    // defaults.
    QCOMPARE(Contents(Files.SettingsFile()), "; the distributor's settings\r\n"
                                             "[Main]\r\n"
                                             "Site=http://exchange.test\r\n"
                                             "Top=550\r\n"
                                             "\r\n"
                                             "[Options]\r\n"
                                             "Refresh=5\r\n");
    // The distributor's file serves only as the source of the copy and keeps its bytes.
    QCOMPARE(Contents(Files.DefaultsFile()), Defaults);

    // From now on the user's file alone counts: a key it lacks reads as the caller's
    // default, not as the distributor's value.
    WriteFile(Files.DefaultsFile(), "[Main]\nSite=http://other.test\nStayOnTop=1\n");
    Ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 9);
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), QString()),
             QStringLiteral("http://exchange.test"));
    // The changed defaults hold StayOnTop=1 and the user's file lacks the key. Getting false, the
    // caller's default, shows that the read does not fall through to the defaults.
    QCOMPARE(Ini.ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), false), false);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 9);
    // The two writes have left no further file beside the program; the settings went to the user's
    // folder alone.
    QCOMPARE(QDir(ProgramFolder).entryList(QDir::Files), {QStringLiteral("tarvolink-notify.INI")});
}

// A system-wide install reads the user's own category list first, then the first
// administrator's folder that holds one, then its own; other folders leave the
// administrator's folders aside.
void TestProgramFiles::categoryListOfASystemInstall_data()
{
    QTest::addColumn<bool>("system");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QStringList>("holders"); // of "user", "first", "second"
    QTest::addColumn<QString>("expected");    // the holder whose list is read, or "program"

    QTest::newRow("the user's first")
        << true << true << QStringList{"user", "first", "second"} << "user";
    QTest::newRow("the first administrator's folder")
        << true << false << QStringList{"first", "second"} << "first";
    QTest::newRow("the second one when the first has none")
        << true << true << QStringList{"second"} << "second";
    QTest::newRow("none: the program folder's") << true << true << QStringList() << "program";
    // Both administrator's folders hold a list and are named in the search list, but only a system
    // install looks there.
    QTest::newRow("read-only folder: no administrator's list")
        << false << false << QStringList{"first", "second"} << "program";
    // The user's own list is passed over here too, because a folder that is writable and not the
    // system's uses what lies in it.
    QTest::newRow("writable folder: its own list")
        << false << true << QStringList{"user", "first"} << "program";
}

void TestProgramFiles::categoryListOfASystemInstall()
{
    QFETCH(bool, system);
    QFETCH(bool, writable);
    QFETCH(QStringList, holders);
    QFETCH(QString, expected);

    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    // The keys are the names used in the rows, so the two must agree: looking up an unknown name
    // in this constant map gives an empty string, and the file's path would then start at the root
    // folder.
    const QMap<QString, QString> Folders{
        {QStringLiteral("program"), Root.filePath(QStringLiteral("lib/tarvolink-notify"))},
        {QStringLiteral("user"), Root.filePath(QStringLiteral("config/tarvolink-notify"))},
        {QStringLiteral("first"), Root.filePath(QStringLiteral("site/tarvolink-notify"))},
        {QStringLiteral("second"), Root.filePath(QStringLiteral("xdg/tarvolink-notify"))}};
    WriteFile(Folders[QStringLiteral("program")] + QStringLiteral("/categories.txt"), "a=1\n");
    for (const QString &Holder : holders)
        WriteFile(Folders[Holder] + QStringLiteral("/categories.txt"), "b=2\n");

    TProgramEnvironment Environment;
    // Naming the program's own folder here is what makes it a system install; an empty string
    // names none.
    Environment.SystemFolder = system ? Folders[QStringLiteral("program")] : QString();
    Environment.IsWritable = [writable](const QString &) { return writable; };
    Environment.ConfigHome = Root.filePath(QStringLiteral("config"));
    // Names the parents of the "first" and "second" folders, in that order; the program's own
    // subfolder is added by the code under test. Swapping the two would swap which list wins.
    Environment.ConfigDirs =
        Root.filePath(QStringLiteral("site")) + u':' + Root.filePath(QStringLiteral("xdg"));
    Environment.Home = Root.path();
    const TProgramFiles Files(
        Folders[QStringLiteral("program")] + QStringLiteral("/tarvolink-notify"), Environment);
    QCOMPARE(Files.CategoryList(), Folders[expected] + QStringLiteral("/categories.txt"));
}

// A system-wide install takes the first administrator's settings file as its defaults, never
// one beside itself (root's of an older version, say): reads see it until the user's file
// exists, the first write starts the user's file from a copy of it, and nothing is written
// beside the program, although the test may write there.
void TestProgramFiles::administratorsDefaultsOfASystemInstall_data()
{
    QTest::addColumn<QStringList>("configDirs"); // folders under the temporary root
    QTest::addColumn<QStringList>("holders");    // those that hold a settings file
    QTest::addColumn<QString>("expected");       // the one read, or none

    // The folder "site" comes first in the search list but holds no file, so the search has to go
    // on to "xdg" and not stop at the first folder named.
    QTest::newRow("the first that holds one")
        << QStringList{"site", "xdg"} << QStringList{"xdg"} << "xdg";
    QTest::newRow("the first of two")
        << QStringList{"site", "xdg"} << QStringList{"site", "xdg"} << "site";
    QTest::newRow("none holds one") << QStringList{"site"} << QStringList() << QString();
}

void TestProgramFiles::administratorsDefaultsOfASystemInstall()
{
    QFETCH(QStringList, configDirs);
    QFETCH(QStringList, holders);
    QFETCH(QString, expected);

    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    const QString ProgramFolder = Root.filePath(QStringLiteral("lib/tarvolink-notify"));
    // A settings file in the place where other installs keep theirs. It must neither be read, not
    // even when no administrator's file exists, nor be changed; the last check compares its bytes.
    const QByteArray Beside = "[Main]\r\nSite=http://beside.test\r\n";
    WriteFile(ProgramFolder + QStringLiteral("/tarvolink-notify.INI"), Beside);
    WriteFile(ProgramFolder + QStringLiteral("/categories.txt"), "a=1\n");
    QStringList Dirs;
    for (const QString &Dir : configDirs)
        Dirs << Root.filePath(Dir);
    for (const QString &Holder : holders)
        WriteFile(Root.filePath(Holder + QStringLiteral("/tarvolink-notify/tarvolink-notify.INI")),
                  "[Main]\r\nSite=http://" + Holder.toUtf8() + ".test\r\n");

    // IsWritable is left as it is, because a system install decides without asking it.
    TProgramEnvironment Environment;
    Environment.SystemFolder = ProgramFolder;
    Environment.ConfigHome = Root.filePath(QStringLiteral("config"));
    Environment.ConfigDirs = Dirs.join(u':');
    Environment.Home = Root.path();
    const TProgramFiles Files(ProgramFolder + QStringLiteral("/tarvolink-notify"), Environment);
    // No expected holder must stay an empty path. Without the case split it would become a path
    // under the temporary root that names no holder.
    const QString Expected =
        expected.isEmpty()
            ? QString()
            : Root.filePath(expected + QStringLiteral("/tarvolink-notify/tarvolink-notify.INI"));
    QCOMPARE(Files.DefaultsFile(), Expected);

    TIniFile Ini = Files.Settings();
    const QString Site =
        expected.isEmpty() ? QString() : QStringLiteral("http://%1.test").arg(expected);
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), QString()), Site);
    // The first write makes the user's file. Site is read once before and once after it: before,
    // the value comes from the administrator's file, and after, from the copy in the user's file.
    Ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), 550);
    QCOMPARE(Files.SettingsFile(),
             Root.filePath(QStringLiteral("config/tarvolink-notify/tarvolink-notify.INI")));
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), QString()), Site);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), 0), 550);
    // entryList sorts by name, so the expected list has to be in that order too. Both files were
    // put there by the test, and nothing has joined them.
    QCOMPARE(
        QDir(ProgramFolder).entryList(QDir::Files),
        (QStringList{QStringLiteral("categories.txt"), QStringLiteral("tarvolink-notify.INI")}));
    QCOMPARE(Contents(ProgramFolder + QStringLiteral("/tarvolink-notify.INI")), Beside);
}

// The category list and the sound lie beside a program whose folder holds the category list
// (a build's or a copied folder), otherwise in the data folder of the install the program
// belongs to, as the build names it from the program folder; a system install, a read-only
// folder and a writable one alike.
void TestProgramFiles::dataFolder_data()
{
    QTest::addColumn<QString>("besideList"); // what lies beside the program: "", file, pipe
    QTest::addColumn<QString>("fromProgram");
    QTest::addColumn<bool>("system");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("expected"); // under the temporary root

    // Taken from the program folder: "prefix/lib/tarvolink-notify" goes up two levels to "prefix"
    // and down again to "prefix/share/tarvolink-notify".
    const QString Installed = QStringLiteral("../../share/tarvolink-notify");
    QTest::newRow("system install: the install's data folder")
        << QString() << Installed << true << true << "prefix/share/tarvolink-notify";
    QTest::newRow("per-user install: the install's data folder")
        << QString() << Installed << false << true << "prefix/share/tarvolink-notify";
    QTest::newRow("read-only copy of an install: its own data folder")
        << QString() << Installed << false << false << "prefix/share/tarvolink-notify";
    QTest::newRow("the category list beside the program: its folder")
        << "file" << Installed << false << true << "prefix/lib/tarvolink-notify";
    QTest::newRow("a pipe in the category list's place counts as lying there")
        << "pipe" << Installed << false << false << "prefix/lib/tarvolink-notify";
    QTest::newRow("a system install with the list beside it")
        << "file" << Installed << true << true << "prefix/lib/tarvolink-notify";
    QTest::newRow("no data folder named: the program folder")
        << QString() << QString() << true << true << "prefix/lib/tarvolink-notify";
    // An absolute path is used as it stands and not appended to the program folder.
    QTest::newRow("an absolute data folder")
        << QString() << "$ROOT/elsewhere" << false << true << "elsewhere";
}

void TestProgramFiles::dataFolder()
{
    QFETCH(QString, besideList);
    QFETCH(QString, fromProgram);
    QFETCH(bool, system);
    QFETCH(bool, writable);
    QFETCH(QString, expected);

    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    const QString ProgramFolder = Root.filePath(QStringLiteral("prefix/lib/tarvolink-notify"));
    // Made here in any case, since the rows without a list beside the program write no file that
    // would bring the folder into being.
    QVERIFY(QDir().mkpath(ProgramFolder));
    const QString Beside = ProgramFolder + QStringLiteral("/categories.txt");
    if (besideList == u"file")
        WriteFile(Beside, "a=1\n");
    else if (besideList == u"pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(Beside).constData(), 0600), 0);

    TProgramEnvironment Environment;
    Environment.SystemFolder = system ? ProgramFolder : QString();
    // The replacement changes the fetched string in place; a value without "$ROOT" passes through
    // unchanged, the empty one included.
    Environment.DataFromProgram = fromProgram.replace(QStringLiteral("$ROOT"), Root.path());
    Environment.IsWritable = [writable](const QString &) { return writable; };
    Environment.ConfigHome = Root.filePath(QStringLiteral("config"));
    Environment.ConfigDirs = Root.filePath(QStringLiteral("xdg"));
    Environment.Home = Root.path();
    const TProgramFiles Files(ProgramFolder + QStringLiteral("/tarvolink-notify"), Environment);
    const QString Data = Root.filePath(expected);
    // The expected path holds no "..", so the folder must come back cleaned. The data folder under
    // "share" is not created by the test: the sound and the category list are named there whether
    // or not they exist.
    QCOMPARE(Files.DataFolder(), Data);
    QCOMPARE(Files.SoundFile(), Data + QStringLiteral("/notify.wav"));
    QCOMPARE(Files.CategoryList(), Data + QStringLiteral("/categories.txt"));
    // The user's and the administrator's lists still come first where they count.
    WriteFile(Root.filePath(QStringLiteral("xdg/tarvolink-notify/categories.txt")), "b=2\n");
    // Files was built and asked before this list was written, so for a system install the changed
    // answer shows that the disk is looked at on each call. For the others the administrator's
    // list makes no difference.
    QCOMPARE(Files.CategoryList(),
             system ? Root.filePath(QStringLiteral("xdg/tarvolink-notify/categories.txt"))
                    : Data + QStringLiteral("/categories.txt"));
}

// The autostart entry of a system-wide install starts the install's command, so that it
// holds whatever the package's layout; any other program is started by its own path.
void TestProgramFiles::autostartCommand_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("systemFolder");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::newRow("system install") << Program << "/usr/lib/tarvolink-notify"
                                    << "tarvolink-notify"
                                    << "tarvolink-notify";
    // The command is handed on as it was given, here a full path, and is not shortened to a name
    // or tied to the program's path.
    QTest::newRow("system install with its link outside the PATH")
        << "/opt/tn/lib/tarvolink-notify/tarvolink-notify"
        << "/opt/tn/lib/tarvolink-notify"
        << "/opt/tn/bin/tarvolink-notify"
        << "/opt/tn/bin/tarvolink-notify";
    // A command is named, but the program does not lie in the system folder. Starting the command
    // could start a different install, so the program's own path is used.
    QTest::newRow("another folder") << Program << "/usr/local/lib/tarvolink-notify"
                                    << "tarvolink-notify" << Program;
    // Even in the system folder there must be something to start: without a command the program's
    // path stands in.
    QTest::newRow("no command named")
        << Program << "/usr/lib/tarvolink-notify" << QString() << Program;
}

// Neither the program nor the command is put on disk by this test; the choice is made from the
// three strings.
void TestProgramFiles::autostartCommand()
{
    QFETCH(QString, program);
    QFETCH(QString, systemFolder);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    TProgramEnvironment Environment;
    Environment.SystemFolder = systemFolder;
    Environment.SystemCommand = command;
    Environment.IsWritable = [](const QString &) { return false; };
    Environment.Home = QStringLiteral("/home/u");
    QCOMPARE(TProgramFiles(program, Environment).AutostartCommand(), expected);
}

// The system's answer: a folder the process may write is writable; one it cannot reach
// (here under a regular file, which holds for root too) is not. The settings file follows.
void TestProgramFiles::systemAnswersWritability()
{
    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    WriteFile(Root.filePath(QStringLiteral("file")), "x");
    const QString Config = Root.filePath(QStringLiteral("config"));
    // Must be set before the environment is read from the system, as the last check expects this
    // folder. It stays set for the slots that follow, which fill in their environments by hand.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config));

    // The build names the folder of a system-wide install.
    const QString SystemFolder = TProgramEnvironment::FromSystem().SystemFolder;
    QVERIFY2(QDir::isAbsolutePath(SystemFolder) &&
                 SystemFolder.endsWith(QStringLiteral("/lib/tarvolink-notify")),
             qPrintable(SystemFolder));

    // The path of a program, not of a folder: its folder is the temporary root itself, which the
    // process may write. The settings file is therefore expected directly in the root.
    const QString Writable = Root.filePath(QStringLiteral("tarvolink-notify"));
    QVERIFY(!TProgramFiles(Writable, TProgramEnvironment::FromSystem()).ReadOnlyFolder());
    QCOMPARE(ProgramSettingsFile(Writable), Root.filePath(QStringLiteral("tarvolink-notify.INI")));

    // The name "file" in the middle of the path is a regular file, so no folder can exist below it
    // and the settings move to the user's folder.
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
    // A link is followed here, as long as the folder it leads to is private. The cache folder is
    // treated more strictly: makePrivateFolder refuses a link in its place.
    QTest::newRow("a link to such a folder") << "link"
                                             << "$RUN" << true;
    // A fit folder exists in this row and the next, but the variable does not give its full path,
    // so it is not used.
    QTest::newRow("unset") << "private"
                           << "" << false;
    QTest::newRow("relative") << "private"
                              << "run" << false;
    QTest::newRow("missing") << ""
                             << "$RUN" << false;
    QTest::newRow("open to the group") << "0750"
                                       << "$RUN" << false;
    // Mode 0701 gives others no more than passage through the folder, and that is already enough
    // to refuse it.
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
    // Sets up the folder the row describes, then asks for the claim's folder and the temporary
    // files' folder, which have to come from the same decision.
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
        // The mode is written in octal text, so "0750" has to be read in base 8. It is set with
        // chmod and not through mkdir, because the process's umask takes bits away from the mode
        // given to mkdir.
        QVERIFY(::chmod(Path.constData(), static_cast<mode_t>(Made.toInt(nullptr, 8))) == 0);
    }
    if (Made == QStringLiteral("other")) {
        // Only root can give a folder away. The skip ends this row alone; the other rows still
        // run.
        if (::geteuid() != 0) {
            QSKIP("giving a folder to another user needs root");
        }
        QVERIFY(::chown(Path.constData(), 4242, 4242) == 0);
    }

    TProgramEnvironment Environment;
    Environment.IsWritable = [](const QString &) { return false; };
    // Works on a copy because replace changes the string it is called on. The relative row holds
    // "run" without the dollar sign and so passes through unchanged.
    Environment.RuntimeDir = QString(Variable).replace(QStringLiteral("$RUN"), Run);
    Environment.CacheHome = Root.filePath(QStringLiteral("cache"));
    Environment.Home = Root.path();
    const QString Cache = Root.filePath(QStringLiteral("cache/tarvolink-notify"));
    QCOMPARE(CacheFolder(Environment), Cache);
    QCOMPARE(RuntimeFolder(Environment), Fit ? Run : Cache);
    // The two cases differ by a level: the runtime folder is shared by programs and needs a
    // subfolder, while the cache path already ends in the program's own folder. The cache folder
    // is not made beforehand, and is still the answer.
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
    // Private means exactly usable by its owner as well as closed to others, so a folder of mode
    // 0500 has to get its write permission back.
    QTest::newRow("the user's, not writable") << "0500" << true;
    QTest::newRow("already private") << "0700" << true;
    QTest::newRow("a file in the way") << "file" << false;
    // Following the link could change the mode of a folder somewhere else, so a link is refused
    // whatever it leads to.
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
    // mkdir and link make only the last part of a path, so the folder above has to exist before
    // the rows put something in place.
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
    // The order matters: the first call may change the folder, and the second looks at the result.
    // For a folder of mode 0755 it shows that the mode was really narrowed and not just reported
    // as such.
    QCOMPARE(MakePrivateFolder(Folder), Private);
    QCOMPARE(IsPrivateFolder(Folder), Private);
}

void TestProgramFiles::chooseRuntimeFolder_data()
{
    QTest::addColumn<QString>("Runtime");
    QTest::addColumn<QString>("Cache");
    // The folder whose path leaves no room for a socket's name: "run", "cache" or none.
    QTest::addColumn<QString>("TooLong");
    QTest::addColumn<QString>("Chosen");
    QTest::addColumn<QStringList>("Refused");
    // The temporary feed file's folder, as the program finds it once the choice is made.
    QTest::addColumn<QString>("Temp");
    // Runtime: what stands at $RUN ("private", "missing", a mode, "other", "file"), "unset" or
    // "relative". Cache: what stands at $CACHE ("missing", a mode, "other", "link"), or "file"
    // in the way of the folders above it.
    const QString Made = QStringLiteral("$CACHE");
    const QString Missing = QStringLiteral("$XDG_RUNTIME_DIR $RUN: missing");
    QTest::newRow("the runtime folder")
        << "private"
        << "missing" << QString() << "$RUN" << QStringList() << "$RUN/tarvolink-notify";
    QTest::newRow("unset: the cache folder, made")
        << "unset"
        << "missing" << QString() << Made << QStringList{"$XDG_RUNTIME_DIR: not set"} << Made;
    // The reason quotes the variable's value as it was set, "run", and not a path made absolute
    // from it.
    QTest::newRow("relative") << "relative"
                              << "missing" << QString() << Made
                              << QStringList{"$XDG_RUNTIME_DIR run: not an absolute path"} << Made;
    QTest::newRow("missing") << "missing"
                             << "missing" << QString() << Made << QStringList{Missing} << Made;
    QTest::newRow("open to others")
        << "0755"
        << "missing" << QString() << Made
        << QStringList{"$XDG_RUNTIME_DIR $RUN: open to others (mode 0755)"} << Made;
    QTest::newRow("not writable") << "0500"
                                  << "missing" << QString() << Made
                                  << QStringList{"$XDG_RUNTIME_DIR $RUN: not writable (mode 0500)"}
                                  << Made;
    QTest::newRow("another user's")
        << "other"
        << "missing" << QString() << Made
        << QStringList{"$XDG_RUNTIME_DIR $RUN: not the user's (owned by uid 4242)"} << Made;
    QTest::newRow("a file") << "file"
                            << "missing" << QString() << Made
                            << QStringList{"$XDG_RUNTIME_DIR $RUN: not a folder"} << Made;
    // Only the claim moves to the cache folder. The length limit concerns the socket and says
    // nothing against the runtime folder itself, so the temporary file stays under "$RUN".
    QTest::newRow("too long for a socket: the cache folder")
        << "private"
        << "missing"
        << "run" << Made << QStringList{"$XDG_RUNTIME_DIR $RUN: path too long for a socket"}
        << "$RUN/tarvolink-notify";
    QTest::newRow("the user's cache folder open to others is narrowed")
        << "missing"
        << "0755" << QString() << Made << QStringList{Missing} << Made;
    // The regular file stands where the parent folder should be, so the system's own error text
    // appears in the reason. With neither folder usable, both the choice and the temporary folder
    // are empty.
    QTest::newRow("none: the cache cannot be made")
        << "missing"
        << "file" << QString() << QString()
        << QStringList{Missing, "$CACHE: cannot be made (Not a directory)"} << QString();
    QTest::newRow("none: the cache folder is another user's")
        << "missing"
        << "other" << QString() << QString()
        << QStringList{Missing, "$CACHE: not the user's (owned by uid 4242)"} << QString();
    QTest::newRow("none: the cache folder is a link")
        << "missing"
        << "link" << QString() << QString() << QStringList{Missing, "$CACHE: a symbolic link"}
        << QString();
    // The claim has no place left, but the temporary file still has one, since
    // ProgramRuntimeFolder takes no account of the socket's length. The refusals are listed in the
    // order the folders were tried.
    QTest::newRow("none: both too long")
        << "private"
        << "missing"
        << "run cache" << QString()
        << QStringList{"$XDG_RUNTIME_DIR $RUN: path too long for a socket",
                       "$CACHE: path too long for a socket"}
        << "$RUN/tarvolink-notify";
}

// The folder of the single-instance claim is the runtime folder, or the cache folder made
// private; each folder refused is named with what the user can mend.
void TestProgramFiles::chooseRuntimeFolder()
{
    QFETCH(QString, Runtime);
    QFETCH(QString, Cache);
    QFETCH(QString, TooLong);
    QFETCH(QString, Chosen);
    QFETCH(QStringList, Refused);
    QFETCH(QString, Temp);
    // Checked before anything is set up, for either folder, since both rows need chown.
    if ((Runtime == QStringLiteral("other") || Cache == QStringLiteral("other")) &&
        ::geteuid() != 0) {
        QSKIP("giving a folder to another user needs root");
    }
    const QTemporaryDir Root;
    QVERIFY(Root.isValid());
    const QString Run = Root.filePath(QStringLiteral("run"));
    const QString CacheFolderPath = Root.filePath(QStringLiteral("cache/tarvolink-notify"));
    const QByteArray RunPath = QFile::encodeName(Run);
    const QByteArray CachePath = QFile::encodeName(CacheFolderPath);
    if (Runtime == QStringLiteral("file")) {
        WriteFile(Run, "x");
    } else if (Runtime != QStringLiteral("missing") && Runtime != QStringLiteral("unset") &&
               Runtime != QStringLiteral("relative")) {
        QVERIFY(::mkdir(RunPath.constData(), 0700) == 0);
        if (Runtime.startsWith(u'0')) {
            QVERIFY(::chmod(RunPath.constData(), static_cast<mode_t>(Runtime.toInt(nullptr, 8))) ==
                    0);
        } else if (Runtime == QStringLiteral("other")) {
            QVERIFY(::chown(RunPath.constData(), 4242, 4242) == 0);
        }
    }
    if (Cache == QStringLiteral("file")) {
        WriteFile(Root.filePath(QStringLiteral("cache")), "x");
    } else if (Cache == QStringLiteral("link")) {
        QVERIFY(QDir().mkpath(Root.filePath(QStringLiteral("cache"))));
        // The link's target is a private folder of the user's own, so the link itself is the only
        // reason left to refuse it.
        QVERIFY(::mkdir(QFile::encodeName(Root.filePath(QStringLiteral("elsewhere"))).constData(),
                        0700) == 0);
        QVERIFY(QFile::link(Root.filePath(QStringLiteral("elsewhere")), CacheFolderPath));
    } else if (Cache != QStringLiteral("missing")) {
        // Makes the parent as well, then changes the last folder alone, so the row's mode or owner
        // applies only to the program's own cache folder.
        QVERIFY(QDir().mkpath(CacheFolderPath));
        if (Cache.startsWith(u'0')) {
            QVERIFY(::chmod(CachePath.constData(), static_cast<mode_t>(Cache.toInt(nullptr, 8))) ==
                    0);
        } else {
            QVERIFY(::chown(CachePath.constData(), 4242, 4242) == 0);
        }
    }

    TProgramEnvironment Environment;
    Environment.IsWritable = [](const QString &) { return false; };
    Environment.RuntimeDir = Runtime == QStringLiteral("unset")      ? QString()
                             : Runtime == QStringLiteral("relative") ? QStringLiteral("run")
                                                                     : Run;
    Environment.CacheHome = Root.filePath(QStringLiteral("cache"));
    Environment.Home = Root.path();
    const QStringList Long = TooLong.split(u' ', Qt::SkipEmptyParts);
    // Stands in for the check of whether a socket's path fits, so no long path has to be made.
    // With "run" in the list it gives false for the runtime folder and true for the cache folder;
    // an empty list lets both pass.
    const auto Fits = [&](const QString &Folder) {
        return !(Long.contains(QStringLiteral("run")) && Folder == Run) &&
               !(Long.contains(QStringLiteral("cache")) && Folder == CacheFolderPath);
    };
    // Takes the text by value, so the replacements work on a copy. "$XDG_RUNTIME_DIR" stays whole,
    // because its RUN follows an underscore and not the dollar sign.
    const auto Fill = [&](QString Text) {
        return Text.replace(QStringLiteral("$RUN"), Run)
            .replace(QStringLiteral("$CACHE"), CacheFolderPath);
    };
    QStringList Reasons;
    for (const QString &Reason : std::as_const(Refused)) {
        Reasons << Fill(Reason);
    }

    // Does more than choose: where the runtime folder is refused, the cache folder is made or
    // narrowed on disk. The checks below depend on this having happened.
    const TRuntimeChoice Choice = ChooseRuntimeFolder(Environment, Fits);
    QCOMPARE(Choice.Folder, Fill(Chosen));
    // Compares the number and order of the reasons too. When the runtime folder is taken the list
    // is empty, so a folder that was not needed is not reported.
    QCOMPARE(Choice.Refused, Reasons);
    // Being named as the choice is not enough: the folder has to exist on disk and be private by
    // now, also in the rows where it was missing or had mode 0755.
    if (Choice.Folder == CacheFolderPath) {
        QVERIFY(IsPrivateFolder(CacheFolderPath));
    }
    QCOMPARE(ProgramRuntimeFolder(Environment), Fill(Temp));
}

// Makes a main function with an application object that needs no display. The moc file has to be
// included below it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
