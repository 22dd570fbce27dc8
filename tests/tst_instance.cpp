// One running program per settings file: the owner serves later starts, a killed owner's lock
// and socket are recovered, other settings files have owners of their own, starts that race
// each other get one owner, and peers that do not speak the one-line request are dropped.
//
// The later starts and the owners that get killed are this test program itself, started
// again with "--claim" (see main below), so that each is a process of its own.

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using TClaim = TSingleInstance::TClaim;
Q_DECLARE_METATYPE(TClaim)

namespace {

const QString SettingsName = QStringLiteral("tarvolink-notify.INI");
// How long a later start waits for a busy owner in these tests.
constexpr int ClaimTimeoutMs = 3000;

// A start of its own: claims SettingsFile in RuntimeFolder, prints "claim <role>", and as
// the owner serves for ServeMs (-1: until it is killed), printing "show" for each request.
// Its exit status is the role.
// With FileLimit it runs with at most that many descriptors; with OtherFolder it also asks an
// owner there.
std::unique_ptr<QProcess> StartClaim(const QString &SettingsFile, const QString &RuntimeFolder,
                                     int ServeMs = 0, int TimeoutMs = ClaimTimeoutMs,
                                     int FileLimit = 0, const QString &OtherFolder = QString())
{
    auto Process = std::make_unique<QProcess>();
    Process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--claim"), SettingsFile, RuntimeFolder,
                    QString::number(ServeMs), QString::number(TimeoutMs),
                    QString::number(FileLimit), OtherFolder});
    return Process;
}

// Sets or clears the immutable flag of the file or folder at Path, which not even root may
// rename while it is set; false where the file system or the user cannot.
bool SetImmutable(const QString &Path, bool Immutable)
{
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int Flags = 0;
    bool Done = Fd >= 0 && ::ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0;
    if (Done) {
        Flags = Immutable ? Flags | FS_IMMUTABLE_FL : Flags & ~FS_IMMUTABLE_FL;
        Done = ::ioctl(Fd, FS_IOC_SETFLAGS, &Flags) == 0;
    }
    if (Fd >= 0) {
        ::close(Fd);
    }
    return Done;
}

// What stands at Path, as lstat sees it: its kind and its identity.
struct TEntry
{
    bool Exists = false;
    mode_t Kind = 0;
    dev_t Device = 0;
    ino_t Node = 0;
};

TEntry Look(const QString &Path)
{
    struct stat Info = {};
    if (::lstat(QFile::encodeName(Path).constData(), &Info) != 0) {
        return {};
    }
    return {true, Info.st_mode & S_IFMT, Info.st_dev, Info.st_ino};
}

// A socket bound to Path, or -1.
int BoundSocket(const QString &Path)
{
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address = {};
    Address.sun_family = AF_UNIX;
    const QByteArray Name = QFile::encodeName(Path);
    std::memcpy(Address.sun_path, Name.constData(), static_cast<std::size_t>(Name.size()));
    if (Fd >= 0 && ::bind(Fd, reinterpret_cast<const sockaddr *>(&Address), sizeof Address) == 0) {
        return Fd;
    }
    if (Fd >= 0) {
        ::close(Fd);
    }
    return -1;
}

// A socket at Path that no one listens on any more, as an owner that was killed leaves it.
bool MakeStaleSocket(const QString &Path)
{
    const int Fd = BoundSocket(Path);
    if (Fd >= 0) {
        ::close(Fd);
    }
    return Fd >= 0;
}

// Puts Kind at Path: "folder", "named pipe", "socket", "link" (to Target), "hard link" (to
// Target), "file of another user" or "file the user may not write".
bool PutInTheWay(const QString &Kind, const QString &Path, const QString &Target)
{
    const QByteArray Name = QFile::encodeName(Path);
    if (Kind == QStringLiteral("folder")) {
        return ::mkdir(Name.constData(), 0700) == 0 &&
               QFile(Path + QStringLiteral("/inside")).open(QIODevice::WriteOnly);
    }
    if (Kind == QStringLiteral("named pipe")) {
        return ::mkfifo(Name.constData(), 0600) == 0;
    }
    if (Kind == QStringLiteral("socket")) {
        return MakeStaleSocket(Path);
    }
    if (Kind == QStringLiteral("link")) {
        return QFile::link(Target, Path);
    }
    if (Kind == QStringLiteral("hard link")) {
        return ::link(QFile::encodeName(Target).constData(), Name.constData()) == 0;
    }
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly) || File.write("someone's\n") < 0) {
        return false;
    }
    File.close();
    if (Kind == QStringLiteral("file of another user")) {
        return ::chown(Name.constData(), 4242, 4242) == 0 && ::chmod(Name.constData(), 0600) == 0;
    }
    return ::chmod(Name.constData(), 0400) == 0;
}

// How many descriptors a process holds.
int OpenFiles(qint64 Pid)
{
    const std::filesystem::path Folder("/proc/" + std::to_string(Pid) + "/fd");
    std::error_code Error;
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(Folder, Error),
                                          std::filesystem::directory_iterator()));
}

// A connection to the socket at Path that sends nothing, or -1 when the socket's queue is full.
int Connection(const QString &Path)
{
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un Address = {};
    Address.sun_family = AF_UNIX;
    const QByteArray Name = QFile::encodeName(Path);
    std::memcpy(Address.sun_path, Name.constData(), static_cast<std::size_t>(Name.size()));
    if (Fd >= 0 &&
        ::connect(Fd, reinterpret_cast<const sockaddr *>(&Address), sizeof Address) == 0) {
        return Fd;
    }
    if (Fd >= 0) {
        ::close(Fd);
    }
    return -1;
}

// Waits for a start to end while this process serves its own guard, and returns its role.
TClaim FinishedRole(QProcess &Process)
{
    [&Process] { QTRY_VERIFY_WITH_TIMEOUT(Process.state() == QProcess::NotRunning, 15000); }();
    return static_cast<TClaim>(Process.exitCode());
}

int Served(QProcess &Process)
{
    return static_cast<int>(Process.readAllStandardOutput().count("show\n"));
}

} // namespace

class TInstanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void ownerServesLaterStarts();
    void killedOwnerIsRecovered_data();
    void killedOwnerIsRecovered();
    void ownerThatDoesNotListenYet();
    void settingsFilesOfTheirOwn_data();
    void settingsFilesOfTheirOwn();
    void racingStartsGetOneOwner();
    void peersThatDoNotAsk_data();
    void peersThatDoNotAsk();
    void withoutPrivateRuntimeFolder_data();
    void withoutPrivateRuntimeFolder();
    void longRuntimeFolder_data();
    void longRuntimeFolder();
    void releasedClaimGoesToTheNextStart();
    void ownerInTheOtherFolder();
    void ownerOutOfDescriptorsKeepsListening();
    void somethingInTheWay_data();
    void somethingInTheWay();
    void listenerWithoutTheLockIsNoOwner();
    void fallbackNamesWhereNothingCanBeSetAside_data();
    void fallbackNamesWhereNothingCanBeSetAside();

private:
    std::unique_ptr<QTemporaryDir> FRoot;
    QString FRuntime;
    QString FSettings;
};

void TInstanceTest::init()
{
    FRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(FRoot->isValid());
    FRuntime = FRoot->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(FRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkdir(FRoot->filePath(QStringLiteral("one"))));
    FSettings = FRoot->filePath(QStringLiteral("one/") + SettingsName);
}

void TInstanceTest::ownerServesLaterStarts()
{
    {
        TSingleInstance Owner(FSettings, FRuntime);
        QSignalSpy Shown(&Owner, &TSingleInstance::ShowRequested);
        QCOMPARE(Owner.Claim(), TClaim::Owner);
        QVERIFY(QFile::exists(Owner.LockFileName()));
        // Only the user may reach the socket, whatever the runtime folder allows.
        const QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(QFile::exists(Owner.ServerName()));
        QCOMPARE(QFile::permissions(Owner.ServerName()) & Others, QFileDevice::Permissions());

        for (int Start = 1; Start <= 2; ++Start) {
            const auto Later = StartClaim(FSettings, FRuntime);
            QCOMPARE(FinishedRole(*Later), TClaim::HandedOver);
            QCOMPARE(Shown.count(), Start);
        }
    }
    // The owner ended: nothing is left, and the next start owns the file.
    QCOMPARE(QDir(FRuntime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList());
    const auto Next = StartClaim(FSettings, FRuntime);
    QCOMPARE(FinishedRole(*Next), TClaim::Owner);
}

void TInstanceTest::killedOwnerIsRecovered_data()
{
    QTest::addColumn<bool>("LockLeft");
    QTest::addColumn<bool>("SocketLeft");
    QTest::newRow("lock and socket left") << true << true;
    QTest::newRow("socket left") << false << true;
    QTest::newRow("lock left") << true << false;
}

void TInstanceTest::killedOwnerIsRecovered()
{
    QFETCH(bool, LockLeft);
    QFETCH(bool, SocketLeft);
    TSingleInstance Next(FSettings, FRuntime);

    const auto Killed = StartClaim(FSettings, FRuntime, -1);
    QVERIFY(Killed->waitForReadyRead(15000));
    QCOMPARE(Killed->readAllStandardOutput(), QByteArray("claim 0\n"));
    Killed->kill(); // SIGKILL: no clean-up at all
    QVERIFY(Killed->waitForFinished(5000));
    QVERIFY(QFile::exists(Next.LockFileName()));
    QVERIFY(QFile::exists(Next.ServerName()));
    if (!LockLeft) {
        QVERIFY(QFile::remove(Next.LockFileName()));
    }
    if (!SocketLeft) {
        QVERIFY(QFile::remove(Next.ServerName()));
    }

    QSignalSpy Shown(&Next, &TSingleInstance::ShowRequested);
    QCOMPARE(Next.Claim(ClaimTimeoutMs), TClaim::Owner);
    const auto Later = StartClaim(FSettings, FRuntime);
    QCOMPARE(FinishedRole(*Later), TClaim::HandedOver);
    QCOMPARE(Shown.count(), 1);
}

void TInstanceTest::ownerThatDoesNotListenYet()
{
    // An owner between taking the lock and listening: later starts wait for it, and give
    // up only when it never listens.
    QLockFile Starting(TSingleInstance(FSettings, FRuntime).LockFileName());
    QVERIFY(Starting.tryLock(0));
    const auto Waiting = StartClaim(FSettings, FRuntime, 0, 500);
    QCOMPARE(FinishedRole(*Waiting), TClaim::NoAnswer);

    const auto Racing = StartClaim(FSettings, FRuntime, 0, 10000);
    QTest::qWait(300);
    QCOMPARE(Racing->state(), QProcess::Running);
    Starting.unlock();
    QCOMPARE(FinishedRole(*Racing), TClaim::Owner);
}

void TInstanceTest::settingsFilesOfTheirOwn_data()
{
    QTest::addColumn<QString>("Other");
    QTest::addColumn<TClaim>("Role");
    // Paths below the temporary root: "one" holds the owner's settings file, "two" is
    // another folder, "link" is a link to "one", "two/linked.INI" a link to the file.
    QTest::newRow("another folder") << QStringLiteral("two/") + SettingsName << TClaim::Owner;
    QTest::newRow("another file in the folder") << QStringLiteral("one/other.INI") << TClaim::Owner;
    QTest::newRow("a folder not made yet")
        << QStringLiteral("gone/") + SettingsName << TClaim::Owner;
    QTest::newRow("the same file") << QStringLiteral("one/") + SettingsName << TClaim::HandedOver;
    QTest::newRow("dot segments") << QStringLiteral("two/../one/./") + SettingsName
                                  << TClaim::HandedOver;
    QTest::newRow("through a link to the folder")
        << QStringLiteral("link/") + SettingsName << TClaim::HandedOver;
    QTest::newRow("through a link to the file")
        << QStringLiteral("two/linked.INI") << TClaim::HandedOver;
}

void TInstanceTest::settingsFilesOfTheirOwn()
{
    QFETCH(QString, Other);
    QFETCH(TClaim, Role);
    QVERIFY(QDir().mkdir(FRoot->filePath(QStringLiteral("two"))));
    QFile Settings(FSettings);
    QVERIFY(Settings.open(QIODevice::WriteOnly));
    Settings.close();
    QVERIFY(QFile::link(FRoot->filePath(QStringLiteral("one")),
                        FRoot->filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(FSettings, FRoot->filePath(QStringLiteral("two/linked.INI"))));

    TSingleInstance Owner(FSettings, FRuntime);
    QCOMPARE(Owner.Claim(), TClaim::Owner);
    const QString OtherPath = FRoot->filePath(Other);
    QCOMPARE(TSingleInstance(OtherPath, FRuntime).ServerName() == Owner.ServerName(),
             Role == TClaim::HandedOver);
    const auto Later = StartClaim(OtherPath, FRuntime);
    QCOMPARE(FinishedRole(*Later), Role);
}

void TInstanceTest::racingStartsGetOneOwner()
{
    constexpr int Starts = 4;
    std::vector<std::unique_ptr<QProcess>> Racing;
    for (int I = 0; I < Starts; ++I) {
        Racing.push_back(StartClaim(FSettings, FRuntime, 5000, 10000));
    }
    int Owners = 0;
    int HandedOver = 0;
    int ShowsServed = 0;
    for (const auto &Start : Racing) {
        const TClaim Role = FinishedRole(*Start);
        Owners += Role == TClaim::Owner;
        HandedOver += Role == TClaim::HandedOver;
        ShowsServed += Served(*Start);
    }
    QCOMPARE(Owners, 1);
    QCOMPARE(HandedOver, Starts - 1);
    QCOMPARE(ShowsServed, Starts - 1);
}

void TInstanceTest::peersThatDoNotAsk_data()
{
    QTest::addColumn<QByteArray>("Sent");
    QTest::addColumn<bool>("Taken");
    QTest::newRow("the request") << QByteArray("show\n") << true;
    QTest::newRow("another command") << QByteArray("quit\n") << false;
    QTest::newRow("the request and more") << QByteArray("show now\n") << false;
    QTest::newRow("no line end, then silence") << QByteArray("show") << false;
    QTest::newRow("a megabyte without a line end") << QByteArray(1 << 20, 'x') << false;
    QTest::newRow("a long line") << QByteArray(200, 'x') + "\nshow\n" << false;
}

void TInstanceTest::peersThatDoNotAsk()
{
    QFETCH(QByteArray, Sent);
    QFETCH(bool, Taken);
    TSingleInstance Owner(FSettings, FRuntime);
    QSignalSpy Shown(&Owner, &TSingleInstance::ShowRequested);
    QCOMPARE(Owner.Claim(), TClaim::Owner);

    QLocalSocket Peer;
    Peer.connectToServer(Owner.ServerName());
    QVERIFY(Peer.waitForConnected(1000));
    Peer.write(Sent);
    QTRY_VERIFY_WITH_TIMEOUT(Peer.state() == QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(Peer.readAll(), Taken ? QByteArray("ok\n") : QByteArray());
    QCOMPARE(Shown.count(), Taken ? 1 : 0);

    // The owner goes on serving.
    const auto Later = StartClaim(FSettings, FRuntime);
    QCOMPARE(FinishedRole(*Later), TClaim::HandedOver);
    QCOMPARE(Shown.count(), Taken ? 2 : 1);
}

void TInstanceTest::withoutPrivateRuntimeFolder_data()
{
    QTest::addColumn<QString>("Folder");
    QTest::addColumn<int>("Permissions");
    QTest::newRow("none") << QString() << 0;
    QTest::newRow("missing") << QStringLiteral("missing") << 0;
    QTest::newRow("open to the group and others") << QStringLiteral("open") << 0755;
    QTest::newRow("open to others") << QStringLiteral("open") << 0701;
    QTest::newRow("a file") << QStringLiteral("one/") + SettingsName << 0600;
}

void TInstanceTest::withoutPrivateRuntimeFolder()
{
    QFETCH(QString, Folder);
    QFETCH(int, Permissions);
    const QString Path = Folder.isEmpty() ? QString() : FRoot->filePath(Folder);
    if (Folder == QStringLiteral("open")) {
        QVERIFY(QDir().mkdir(Path));
    } else if (Permissions != 0) {
        QFile File(Path);
        QVERIFY(File.open(QIODevice::WriteOnly));
    }
    if (Permissions != 0) {
        QVERIFY(::chmod(QFile::encodeName(Path).constData(), static_cast<mode_t>(Permissions)) ==
                0);
    }
    TSingleInstance Guard(FSettings, Path);
    QCOMPARE(Guard.Claim(200), TClaim::Unguarded);
    QVERIFY(!QFile::exists(Guard.LockFileName()));
}

void TInstanceTest::longRuntimeFolder_data()
{
    QTest::addColumn<int>("Length");
    QTest::addColumn<bool>("Guarded");
    QTest::newRow("89 characters: a shorter name") << 89 << true;
    QTest::newRow("94 characters: the shortest name") << 94 << true;
    QTest::newRow("95 characters: no name fits") << 95 << false;
}

// A socket path may be 106 bytes long: a runtime folder with a long path gets a socket name
// with a shorter hash, and the guard works as ever; where not even that fits, there is none.
void TInstanceTest::longRuntimeFolder()
{
    QFETCH(int, Length);
    QFETCH(bool, Guarded);
    QString Folder = FRoot->path() + QStringLiteral("/r");
    Folder += QString(Length - Folder.size(), u'x');
    QCOMPARE(Folder.size(), Length);
    QVERIFY(QDir().mkdir(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    TSingleInstance Owner(FSettings, Folder);
    QVERIFY(Owner.ServerName().startsWith(Folder + u'/'));
    QCOMPARE(Owner.ServerName(), TSingleInstance(FSettings, Folder).ServerName());
    QVERIFY(Owner.ServerName() != TSingleInstance(FSettings + u'2', Folder).ServerName());
    if (!Guarded) {
        QCOMPARE(Owner.Claim(200), TClaim::Unguarded);
        return;
    }
    QVERIFY(QFile::encodeName(Owner.ServerName()).size() <= 106);
    QSignalSpy Shown(&Owner, &TSingleInstance::ShowRequested);
    QCOMPARE(Owner.Claim(), TClaim::Owner);
    const auto Later = StartClaim(FSettings, Folder);
    QCOMPARE(FinishedRole(*Later), TClaim::HandedOver);
    QCOMPARE(Shown.count(), 1);
}

// An owner that ends gives up its claim before anything else: a start from then on is the
// owner, never handed to the ending program, and a request it had not answered gets no answer.
void TInstanceTest::releasedClaimGoesToTheNextStart()
{
    TSingleInstance Owner(FSettings, FRuntime);
    QSignalSpy Shown(&Owner, &TSingleInstance::ShowRequested);
    QCOMPARE(Owner.Claim(), TClaim::Owner);
    QLocalSocket Waiting;
    Waiting.connectToServer(Owner.ServerName());
    QVERIFY(Waiting.waitForConnected(1000));
    QTest::qWait(50);

    Owner.Release();
    QVERIFY(!Owner.Listening());
    QVERIFY(!QFile::exists(Owner.ServerName()));
    QVERIFY(!QFile::exists(Owner.LockFileName()));
    Waiting.write("show\n");
    QTRY_VERIFY_WITH_TIMEOUT(Waiting.state() == QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(Waiting.readAll(), QByteArray());

    const auto Next = StartClaim(FSettings, FRuntime);
    QCOMPARE(FinishedRole(*Next), TClaim::Owner);
    QCOMPARE(Shown.count(), 0);
}

// An owner that started while the runtime folder was unfit claims in the cache folder; a later
// start that finds the runtime folder fit (made meanwhile, by a sound library say) asks there
// too.
void TInstanceTest::ownerInTheOtherFolder()
{
    const QString Fallback = FRoot->filePath(QStringLiteral("cache"));
    QVERIFY(QDir().mkdir(Fallback, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TSingleInstance Owner(FSettings, Fallback);
    QSignalSpy Shown(&Owner, &TSingleInstance::ShowRequested);
    QCOMPARE(Owner.Claim(), TClaim::Owner);

    const auto Later = StartClaim(FSettings, FRuntime, 0, ClaimTimeoutMs, 0, Fallback);
    QCOMPARE(FinishedRole(*Later), TClaim::HandedOver);
    QCOMPARE(Shown.count(), 1);
    QVERIFY(!QFile::exists(TSingleInstance(FSettings, FRuntime).LockFileName()));
}

// An owner that holds as many descriptors as it may cannot take a connection: the socket stays,
// the connections wait in its queue, and once descriptors are free again later starts are
// served.
void TInstanceTest::ownerOutOfDescriptorsKeepsListening()
{
#ifdef __SANITIZE_ADDRESS__
    // The undefined-behaviour sanitizer checks each virtual call against the process's memory
    // map, which it cannot read without a free descriptor, and then takes every call for a
    // fault.
    QSKIP("a process out of descriptors defeats the sanitizers' own checks");
#endif
    constexpr int FileLimit = 48;
    const auto Owner = StartClaim(FSettings, FRuntime, -1, ClaimTimeoutMs, FileLimit);
    QVERIFY(Owner->waitForReadyRead(15000));
    QCOMPARE(Owner->readAllStandardOutput(), QByteArray("claim 0\n"));
    const QString Socket = TSingleInstance(FSettings, FRuntime).ServerName();

    std::vector<int> Held;
    for (int I = 0; I < 2 * FileLimit; ++I) {
        if (const int Fd = Connection(Socket); Fd >= 0) {
            Held.push_back(Fd);
        }
    }
    // At the limit (descriptors inherited from the test's own surroundings come on top).
    QTRY_VERIFY_WITH_TIMEOUT(OpenFiles(Owner->processId()) >= FileLimit, 5000);
    QTest::qWait(300);
    QVERIFY(QFile::exists(Socket));
    for (const int Fd : Held) {
        ::close(Fd);
    }

    const auto Later = StartClaim(FSettings, FRuntime, 0, 10000);
    QCOMPARE(FinishedRole(*Later), TClaim::HandedOver);
    QByteArray Said;
    QTRY_COMPARE_WITH_TIMEOUT(Said += Owner->readAllStandardOutput(), QByteArray("show\n"), 5000);
    Owner->kill();
    QVERIFY(Owner->waitForFinished(5000));
}

void TInstanceTest::somethingInTheWay_data()
{
    QTest::addColumn<bool>("AtTheLock");
    QTest::addColumn<QString>("Kind");
    // What the report says stood there; empty when nothing is reported.
    QTest::addColumn<QString>("Found");
    for (const bool AtTheLock : {true, false}) {
        const char *Place = AtTheLock ? "lock: " : "socket: ";
        const auto Row = [Place](const char *Name) -> QTestData & {
            return QTest::newRow(qPrintable(QLatin1String(Place) + QLatin1String(Name)));
        };
        Row("a folder") << AtTheLock << "folder"
                        << "a folder";
        Row("a named pipe") << AtTheLock << "named pipe"
                            << "a named pipe";
        Row("a link") << AtTheLock << "link"
                      << "a symbolic link";
        Row("another user's file") << AtTheLock << "file of another user"
                                   << "a file owned by uid 4242";
    }
    QTest::newRow("lock: a socket") << true << "socket"
                                    << "a socket";
    QTest::newRow("lock: a file with another name elsewhere") << true << "hard link"
                                                              << "a file with other names";
    QTest::newRow("lock: a file the user may not write") << true << "file the user may not write"
                                                         << "a file the user may not write";
    // What an owner that was killed leaves: taken over without a word.
    QTest::newRow("socket: a stale socket") << false << "socket" << QString();
    QTest::newRow("socket: a file") << false << "file the user may not write"
                                    << "a file";
}

// Whatever stands at the lock's or the socket's path, the start owns the settings file at
// once under the usual names, the thing is set aside (never followed, opened, waited on or
// deleted) and reported once, and a later start reaches the owner.
void TInstanceTest::somethingInTheWay()
{
    QFETCH(bool, AtTheLock);
    QFETCH(QString, Kind);
    QFETCH(QString, Found);
    if (Kind == QStringLiteral("file the user may not write") && AtTheLock && ::geteuid() == 0) {
        QSKIP("root may write any file");
    }
    if (Kind == QStringLiteral("file of another user") && ::geteuid() != 0) {
        QSKIP("giving a file to another user needs root");
    }
    const TSingleInstance Usual(FSettings, FRuntime);
    const QString Path = AtTheLock ? Usual.LockFileName() : Usual.ServerName();
    const QString Elsewhere = FRoot->filePath(QStringLiteral("elsewhere"));
    {
        QFile Target(Elsewhere);
        QVERIFY(Target.open(QIODevice::WriteOnly));
        QVERIFY(Target.write("the user's own\n") > 0);
    }
    QVERIFY(PutInTheWay(Kind, Path, Elsewhere));
    const TEntry Before = Look(Path);

    if (Found.isEmpty()) {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    } else {
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(
                QStringLiteral("^%1 held %2.* in place of the program's %3; it "
                               "is now %1\\.set-aside-[0-9a-f]+\\.$")
                    .arg(QRegularExpression::escape(Path), QRegularExpression::escape(Found),
                         AtTheLock ? QStringLiteral("lock file") : QStringLiteral("socket"))));
    }
    TSingleInstance Owner(FSettings, FRuntime);
    QSignalSpy Shown(&Owner, &TSingleInstance::ShowRequested);
    QCOMPARE(Owner.Claim(ClaimTimeoutMs), TClaim::Owner);
    QCOMPARE(Owner.LockFileName(), Usual.LockFileName());
    QCOMPARE(Owner.ServerName(), Usual.ServerName());
    QVERIFY(Owner.Listening());
    QCOMPARE(Look(Owner.LockFileName()).Kind, S_IFREG);
    QCOMPARE(Look(Owner.ServerName()).Kind, S_IFSOCK);

    // The thing itself is kept, as it was, beside its old name; only the user's stale socket
    // at the socket's path goes.
    const QStringList Aside =
        QDir(FRuntime).entryList({QFileInfo(Path).fileName() + QStringLiteral(".set-aside-*")},
                                 QDir::AllEntries | QDir::System | QDir::Hidden);
    if (Found.isEmpty()) {
        QCOMPARE(Aside, QStringList());
    } else {
        QCOMPARE(Aside.size(), 1);
        const TEntry Kept = Look(QDir(FRuntime).filePath(Aside.first()));
        QCOMPARE(Kept.Kind, Before.Kind);
        QCOMPARE(Kept.Node, Before.Node);
    }
    QFile Target(Elsewhere);
    QVERIFY(Target.open(QIODevice::ReadOnly));
    QCOMPARE(Target.readAll(), QByteArray("the user's own\n"));

    const auto Later = StartClaim(FSettings, FRuntime);
    QCOMPARE(FinishedRole(*Later), TClaim::HandedOver);
    QCOMPARE(Shown.count(), 1);
}

// Something of the user's that listens at the socket's path and never answers, without the
// lock, is no owner: the start waits for its answer as long as it would for an owner's, then
// owns the settings file.
void TInstanceTest::listenerWithoutTheLockIsNoOwner()
{
    const int Silent = BoundSocket(TSingleInstance(FSettings, FRuntime).ServerName());
    QVERIFY(Silent >= 0);
    const auto Close = qScopeGuard([Silent] { ::close(Silent); });
    QVERIFY(::listen(Silent, 8) == 0);

    TSingleInstance Owner(FSettings, FRuntime);
    QCOMPARE(Owner.Claim(500), TClaim::Owner);
    const auto Later = StartClaim(FSettings, FRuntime);
    QCOMPARE(FinishedRole(*Later), TClaim::HandedOver);
}

void TInstanceTest::fallbackNamesWhereNothingCanBeSetAside_data()
{
    QTest::addColumn<bool>("AtTheLock");
    QTest::addColumn<QString>("Found");
    QTest::newRow("lock") << true << "a file the user may not write (Operation not permitted)";
    QTest::newRow("socket") << false << "a file";
}

// What cannot be renamed (an immutable file, a mount point) leaves its name to it: the owner
// takes the next name, and later starts, going through the names in the same order, meet it.
void TInstanceTest::fallbackNamesWhereNothingCanBeSetAside()
{
    QFETCH(bool, AtTheLock);
    QFETCH(QString, Found);
    const TSingleInstance Usual(FSettings, FRuntime);
    const QString Path = AtTheLock ? Usual.LockFileName() : Usual.ServerName();
    const QString Fallback = InstanceSocketPath(FRuntime, FSettings, 1) +
                             (AtTheLock ? QStringLiteral(".lock") : QString());
    QVERIFY(QFile(Path).open(QIODevice::WriteOnly));
    if (!SetImmutable(Path, true)) {
        QSKIP("setting a file immutable needs root and a file system that has the flag");
    }
    const auto Mutable = qScopeGuard([&Path] { SetImmutable(Path, false); });

    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(QStringLiteral("%1 holds %2 in place of the program's %3, which cannot be set "
                                  "aside (Operation not permitted): the program uses %4 instead.")
                       .arg(Path, Found,
                            AtTheLock ? QStringLiteral("lock file") : QStringLiteral("socket"),
                            Fallback)));
    TSingleInstance Owner(FSettings, FRuntime);
    QSignalSpy Shown(&Owner, &TSingleInstance::ShowRequested);
    QCOMPARE(Owner.Claim(ClaimTimeoutMs), TClaim::Owner);
    QCOMPARE(AtTheLock ? Owner.LockFileName() : Owner.ServerName(), Fallback);
    QCOMPARE(Look(Fallback).Kind, AtTheLock ? S_IFREG : S_IFSOCK);
    QCOMPARE(Look(Path).Kind, S_IFREG);

    for (int Start = 1; Start <= 2; ++Start) {
        const auto Later = StartClaim(FSettings, FRuntime);
        QCOMPARE(FinishedRole(*Later), TClaim::HandedOver);
        QCOMPARE(Shown.count(), Start);
    }
    // Once the owner ends, the next start takes the same names again.
    Owner.Release();
    const auto Next = StartClaim(FSettings, FRuntime, 1000);
    QTRY_VERIFY_WITH_TIMEOUT(Look(AtTheLock ? Fallback : Usual.LockFileName()).Exists, 5000);
    QCOMPARE(FinishedRole(*Next), TClaim::Owner);
}

namespace {

int RunClaim(const QStringList &Arguments)
{
    if (const int FileLimit = Arguments.at(6).toInt(); FileLimit > 0) {
        rlimit Limit = {};
        ::getrlimit(RLIMIT_NOFILE, &Limit);
        Limit.rlim_cur = static_cast<rlim_t>(FileLimit);
        ::setrlimit(RLIMIT_NOFILE, &Limit);
    }
    const QString Other = Arguments.at(7);
    TSingleInstance Guard(Arguments.at(2), Arguments.at(3),
                          Other.isEmpty() ? QStringList() : QStringList{Other});
    const int ServeMs = Arguments.at(4).toInt();
    const TClaim Role = Guard.Claim(Arguments.at(5).toInt());
    QTextStream Out(stdout);
    Out << "claim " << static_cast<int>(Role) << '\n' << Qt::flush;
    if (Role == TClaim::Owner && ServeMs != 0) {
        QObject::connect(&Guard, &TSingleInstance::ShowRequested, [&Out] {
            Out << "show\n" << Qt::flush;
        });
        if (ServeMs > 0) {
            QTimer::singleShot(ServeMs, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        QCoreApplication::exec();
    }
    return static_cast<int>(Role);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication App(argc, argv);
    const QStringList Arguments = QCoreApplication::arguments();
    if (Arguments.size() == 8 && Arguments.at(1) == QStringLiteral("--claim")) {
        return RunClaim(Arguments);
    }
    TInstanceTest Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_instance.moc"
