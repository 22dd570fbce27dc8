#include "base/Error.h"
#include "settings/AutoRunEntry.h"
#include "settings/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The autostart entry lives in $XDG_CONFIG_HOME/autostart; every test points
// XDG_CONFIG_HOME (or HOME) into a temporary folder of its own.
class TestAutoRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void queryWriteAndDelete();
    void entryContents();
    void systemInstallRunsItsCommand();
    void execLineQuoting_data();
    void execLineQuoting();
    void desktopParserFindsTheProgram();
    void defaultFolderIsUnderHome();
    void writeFailureIsAnError();
    void deleteFailureIsAnError();

private:
    QString EntryFileName() const;
    static QByteArray Contents(const QString &FileName);
    static QString ExecLine(const QByteArray &Entry);
    static const QStringList &UnusualPaths();

    // Values from before the first case. HOME is kept too, since defaultFolderIsUnderHome changes
    // it.
    QByteArray FSavedConfigHome;
    QByteArray FSavedHome;
    std::unique_ptr<QTemporaryDir> FDir;
};

// Serves as both the file's base name and the Name line inside the entry; EntryFileName and the
// expected contents spell it out again, so they must change together with it.
const QString EntryName = QStringLiteral("TarvolinkNotify");

void TestAutoRun::initTestCase()
{
    FSavedConfigHome = qgetenv("XDG_CONFIG_HOME");
    FSavedHome = qgetenv("HOME");
}

// The config folder is named but not created. queryWriteAndDelete relies on this to show that a
// query leaves no folder behind and that a write creates the missing ones.
void TestAutoRun::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir->filePath(QStringLiteral("config"))));
}

// Runs after a failed case as well, so a changed HOME does not reach the next one. The variables
// are put back before the folder they point into is removed.
void TestAutoRun::cleanup()
{
    qputenv("XDG_CONFIG_HOME", FSavedConfigHome);
    qputenv("HOME", FSavedHome);
    FDir.reset();
}

// Holds only while XDG_CONFIG_HOME is as init set it; the cases that move the folder build their
// paths themselves.
QString TestAutoRun::EntryFileName() const
{
    return FDir->filePath(QStringLiteral("config/autostart/TarvolinkNotify.desktop"));
}

QByteArray TestAutoRun::Contents(const QString &FileName)
{
    QFile File(FileName);
    // QVERIFY cannot be used in a function that returns a value, so a marker goes back instead and
    // shows up in the caller's failed comparison.
    if (!File.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return File.readAll();
}

// The value of the Exec line of a desktop entry, as it stands in the file.
QString TestAutoRun::ExecLine(const QByteArray &Entry)
{
    // Matching from the start of the line keeps TryExec= from being taken for Exec=. The five
    // characters cut off are "Exec=" itself; escapes are left as written, which the quoting test
    // depends on.
    for (const QByteArray &Line : Entry.split('\n'))
        if (Line.startsWith("Exec="))
            return QString::fromUtf8(Line.mid(5));
    return QStringLiteral("<no Exec line>");
}

void TestAutoRun::queryWriteAndDelete()
{
    QVERIFY(!AutoRunEntry(EntryName, QString(), false, true));
    QVERIFY(!QFileInfo::exists(FDir->filePath(QStringLiteral("config"))));

    AutoRunEntry(EntryName, QStringLiteral("/opt/tn/first"), true, false);
    QVERIFY(QFileInfo(EntryFileName()).isFile());
    QVERIFY(AutoRunEntry(EntryName, QString(), false, true));
    QVERIFY(!AutoRunEntry(QStringLiteral("Other"), QString(), false, true));

    // Writing under the same name replaces the entry. The listing includes hidden files, so a
    // temporary file left next to the entry would fail the comparison too.
    AutoRunEntry(EntryName, QStringLiteral("/opt/tn/second"), true, false);
    QCOMPARE(ExecLine(Contents(EntryFileName())), QStringLiteral("/opt/tn/second"));
    QCOMPARE(QDir(FDir->filePath(QStringLiteral("config/autostart")))
                 .entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("TarvolinkNotify.desktop")});

    AutoRunEntry(EntryName, QString(), false, false);
    QVERIFY(!QFileInfo::exists(EntryFileName()));
    QVERIFY(!AutoRunEntry(EntryName, QString(), false, true));

    // Deleting an entry that is already gone is no error: an exception here would fail the case.
    AutoRunEntry(EntryName, QString(), false, false);
    QVERIFY(!AutoRunEntry(EntryName, QString(), false, true));
}

void TestAutoRun::entryContents()
{
    AutoRunEntry(EntryName, QStringLiteral("/opt/tn/tarvolink-notify"), true, false);
    // Compared byte for byte, so the order of the lines and the final line break count as well.
    // TryExec lets a desktop pass over an entry whose program has been removed.
    QCOMPARE(Contents(EntryFileName()), QByteArray("[Desktop Entry]\n"
                                                   "Type=Application\n"
                                                   "Name=TarvolinkNotify\n"
                                                   "Exec=/opt/tn/tarvolink-notify\n"
                                                   "TryExec=/opt/tn/tarvolink-notify\n"
                                                   "X-GNOME-Autostart-enabled=true\n"));
}

// The program of a system-wide install is started by its command, which the session finds
// on the PATH, not by its path in the package's layout; the same name elsewhere keeps its
// path (entryContents).
void TestAutoRun::systemInstallRunsItsCommand()
{
    const TProgramEnvironment Build = TProgramEnvironment::FromSystem();
    QVERIFY(!Build.SystemCommand.isEmpty());
    AutoRunEntry(EntryName, Build.SystemFolder + QStringLiteral("/tarvolink-notify"), true, false);
    const QByteArray Command = Build.SystemCommand.toUtf8();
    QCOMPARE(Contents(EntryFileName()), "[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=TarvolinkNotify\n"
                                        "Exec=" +
                                            Command +
                                            "\n"
                                            "TryExec=" +
                                            Command +
                                            "\n"
                                            "X-GNOME-Autostart-enabled=true\n");
}

// Two layers of escaping add up in Exec. Inside double quotes a backslash goes before a double
// quote, dollar, backtick or backslash; then the entry's string format doubles each backslash. So
// a$b becomes a\$b and then a\\$b in the file, and one backslash ends as four. The C++ literals
// double them once more.
void TestAutoRun::execLineQuoting_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/tn/notify"
                           << "/opt/tn/notify";
    QTest::newRow("Cyrillic") << "/opt/Проекты/notify"
                              << "/opt/Проекты/notify";
    QTest::newRow("blank") << "/home/u/My Apps/notify"
                           << "\"/home/u/My Apps/notify\"";
    QTest::newRow("single quote") << "/opt/it's/notify"
                                  << "\"/opt/it's/notify\"";
    QTest::newRow("parentheses and tilde") << "/opt/(x86)~1/notify"
                                           << "\"/opt/(x86)~1/notify\"";
    QTest::newRow("double quote") << "/opt/say \"hi\""
                                  << "\"/opt/say \\\\\"hi\\\\\"\"";
    QTest::newRow("dollar") << "/opt/a$b"
                            << "\"/opt/a\\\\$b\"";
    QTest::newRow("backtick") << "/opt/a`b"
                              << "\"/opt/a\\\\`b\"";
    QTest::newRow("backslash") << "/opt/a\\b"
                               << "\"/opt/a\\\\\\\\b\"";
    // A tab needs the quotes but only the string format's escape, so the file holds one backslash
    // and a t.
    QTest::newRow("tab") << "/opt/a\tb"
                         << "\"/opt/a\\tb\"";
    // Percent starts a field code in Exec and is doubled for that reason alone; it does not bring
    // quotes with it, as the next row does through its blank.
    QTest::newRow("percent") << "/opt/100%/notify"
                             << "/opt/100%%/notify";
    QTest::newRow("percent and blank") << "/opt/100 %/notify"
                                       << "\"/opt/100 %%/notify\"";
}

void TestAutoRun::execLineQuoting()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);
    AutoRunEntry(EntryName, path, true, false);
    QCOMPARE(ExecLine(Contents(EntryFileName())), exec);
}

// Relative paths, each with a folder of its own, so that the awkward characters sit in the
// folder's name and the programs do not collide. The line break among them matters to how the
// parser's output is split below.
const QStringList &TestAutoRun::UnusualPaths()
{
    static const QStringList Paths{
        QStringLiteral("plain/notify"),         QStringLiteral("My Apps/notify"),
        QStringLiteral("it's/notify"),          QStringLiteral("say \"hi\"/notify"),
        QStringLiteral("a$HOME`id`/notify"),    QStringLiteral("back\\slash/notify"),
        QStringLiteral("tab\there/notify"),     QStringLiteral("new\nline/notify"),
        QStringLiteral("Мои программы/notify"), QStringLiteral("a;b|c&d<e>f*g?h#i/notify"),
    };
    return Paths;
}

// The desktop's own reading of the entry (GLib's, as GNOME and others start autostart
// entries with it) must give back the program path as one word, find the program there, and
// pass the entry over once the program is gone.
// A "%" in the path is left out here: it is written "%%" as field codes require (see
// execLineQuoting), but GLib's check that the program exists looks for the escaped name.
void TestAutoRun::desktopParserFindsTheProgram()
{
    const QString Python = QStringLiteral("/usr/bin/python3");
    QProcess Probe;
    Probe.start(Python, {QStringLiteral("-c"),
                         QStringLiteral("import gi; gi.require_version('Gio', '2.0'); "
                                        "from gi.repository import Gio")});
    // A Python that cannot be started, crashes or lacks the bindings skips the case instead of
    // failing it. Waiting comes first, because the exit status means something only once the
    // process has ended.
    if (!Probe.waitForFinished() || Probe.exitStatus() != QProcess::NormalExit ||
        Probe.exitCode() != 0)
        QSKIP("no Python with GLib bindings here");

    QStringList EntryFiles;
    QStringList Programs;
    for (qsizetype I = 0; I < UnusualPaths().size(); ++I) {
        const QString Program = FDir->filePath(QStringLiteral("programs/") + UnusualPaths()[I]);
        QVERIFY(QDir().mkpath(QFileInfo(Program).path()));
        QFile File(Program);
        QVERIFY(File.open(QIODevice::WriteOnly));
        File.write("#!/bin/sh\n");
        File.close();
        // GLib accepts only a program that can be executed; without the owner's execute bit it
        // would reject the entry even though the file exists.
        QVERIFY(File.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // A name per path, Entry0, Entry1 and so on, keeps each write from replacing the entry
        // before it.
        const QString Name = QStringLiteral("Entry%1").arg(I);
        AutoRunEntry(Name, Program, true, false);
        EntryFiles << FDir->filePath(QStringLiteral("config/autostart/%1.desktop").arg(Name));
        Programs << Program;
    }

    // Prints one JSON array per entry file, in the order given. Reading Exec as a string undoes
    // the format's escapes, and shell_parse_argv undoes the quoting. PyGObject raises TypeError
    // when GLib refuses an entry, which becomes the rejected marker. JSON escapes a line break
    // inside a path, so one entry stays on one line.
    const QString Script =
        QStringLiteral("import json, sys, gi\n"
                       "gi.require_version('Gio', '2.0')\n"
                       "from gi.repository import Gio, GLib\n"
                       "for name in sys.argv[1:]:\n"
                       "    try:\n"
                       "        info = Gio.DesktopAppInfo.new_from_filename(name)\n"
                       "    except TypeError:\n"
                       "        info = None\n"
                       "    if info is None:\n"
                       "        print(json.dumps(['<rejected>']))\n"
                       "        continue\n"
                       "    ok, argv = GLib.shell_parse_argv(info.get_string('Exec'))\n"
                       "    print(json.dumps(argv))\n");
    const auto Parse = [&Python, &Script, &EntryFiles] {
        QProcess Parser;
        Parser.start(Python, QStringList{QStringLiteral("-c"), Script} + EntryFiles);
        // The lambda returns a value, so it cannot fail the case with QVERIFY and ends the run
        // instead.
        if (!Parser.waitForFinished() || Parser.exitCode() != 0)
            qFatal("%s", Parser.readAllStandardError().constData());
        // Without trimming, the last line break would add an empty element and the count would no
        // longer match the programs.
        return Parser.readAllStandardOutput().trimmed().split('\n');
    };

    const QList<QByteArray> Lines = Parse();
    QCOMPARE(Lines.size(), Programs.size());
    for (qsizetype I = 0; I < Programs.size(); ++I) {
        const QJsonArray Argv = QJsonDocument::fromJson(Lines[I]).array();
        // A path quoted wrongly falls apart here: "My Apps/notify" without quotes would give two
        // words.
        QVERIFY2(Argv.size() == 1, Lines[I].constData());
        QCOMPARE(Argv[0].toString(), Programs[I]);
    }

    // Once the program is gone, the desktop passes the entry over (GLib looks at TryExec
    // and at the program of Exec; other desktops at TryExec alone, see entryContents).
    for (const QString &Program : Programs)
        QVERIFY(QFile::remove(Program));
    QCOMPARE(Parse(), QList<QByteArray>(Programs.size(), QByteArrayLiteral("[\"<rejected>\"]")));
}

void TestAutoRun::defaultFolderIsUnderHome()
{
    // With the variable unset the entry must fall back to .config under HOME, which also has to be
    // created, as the home folder does not exist yet.
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(FDir->filePath(QStringLiteral("home"))));
    AutoRunEntry(EntryName, QStringLiteral("/opt/tn/notify"), true, false);
    QVERIFY(
        QFileInfo(FDir->filePath(QStringLiteral("home/.config/autostart/TarvolinkNotify.desktop")))
            .isFile());
    QVERIFY(AutoRunEntry(EntryName, QString(), false, true));
}

void TestAutoRun::writeFailureIsAnError()
{
    {
        // A plain file stands where a folder would be needed, so creating blocker/config fails
        // whatever the user's rights; taking away permissions would not stop root. The inner block
        // closes the file first.
        QFile Blocker(FDir->filePath(QStringLiteral("blocker")));
        QVERIFY(Blocker.open(QIODevice::WriteOnly));
    }
    const QString ConfigHome = FDir->filePath(QStringLiteral("blocker/config"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome));
    try {
        AutoRunEntry(EntryName, QStringLiteral("/opt/tn/notify"), true, false);
        QFAIL("the entry was written");
    } catch (const EError &E) {
        QVERIFY2(E.Message().startsWith(QStringLiteral("Не удалось записать элемент автозапуска")),
                 qPrintable(E.Message()));
        QVERIFY2(
            E.Message().contains(ConfigHome + QStringLiteral("/autostart/TarvolinkNotify.desktop")),
            qPrintable(E.Message()));
    }
    // With the folder out of reach, a query still answers no and a delete finds nothing to do;
    // neither throws.
    QVERIFY(!AutoRunEntry(EntryName, QString(), false, true));
    AutoRunEntry(EntryName, QString(), false, false);
}

void TestAutoRun::deleteFailureIsAnError()
{
    // A folder takes the entry's place, and the folder inside keeps it from being empty, so
    // neither removing a file nor removing an empty folder can succeed.
    QVERIFY(QDir().mkpath(EntryFileName() + QStringLiteral("/inside")));
    try {
        AutoRunEntry(EntryName, QString(), false, false);
        QFAIL("the entry was removed");
    } catch (const EError &E) {
        QVERIFY2(E.Message().startsWith(QStringLiteral("Не удалось удалить элемент автозапуска")),
                 qPrintable(E.Message()));
        QVERIFY2(E.Message().contains(EntryFileName()), qPrintable(E.Message()));
    }
}

QTEST_GUILESS_MAIN(TestAutoRun)
#include "tst_autorun.moc"
