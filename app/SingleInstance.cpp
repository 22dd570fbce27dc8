#include "app/SingleInstance.h"

#include "base/SafeFile.h"
#include "settings/ProgramFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray ShowRequest = QByteArrayLiteral("show\n");
const QByteArray ShowTaken = QByteArrayLiteral("ok\n");
// The longest line either side reads; a peer that sends more without a line end is dropped.
constexpr qint64 MaxLineBytes = 64;
// How long a peer has to send its line.
constexpr int PeerDeadlineMs = 2000;
// The pause between two tries while an owner starts up or ends.
constexpr unsigned long RetryMs = 20;
// How soon an owner that had no descriptor to spare tries again to take a connection or to
// make its socket.
constexpr int ListenRetryMs = 250;
// How many connections wait in the socket's queue for the owner to take them.
constexpr int Backlog = 64;
// The longest path of a local socket that Qt's client side reaches (one byte less than the
// system's own limit, sun_path without its final zero), and the fewest hexadecimal digits of
// the hash that a shortened name keeps.
constexpr qsizetype MaxSocketPath = sizeof(sockaddr_un::sun_path) - 2;
constexpr qsizetype ShortestHash = 8;

QString CanonicalPath(const QString &FileName)
{
    const QFileInfo File(FileName);
    const QString Path = File.canonicalFilePath();
    if (!Path.isEmpty()) {
        return Path;
    }
    const QString Folder = QFileInfo(File.absolutePath()).canonicalFilePath();
    return Folder.isEmpty() ? QDir::cleanPath(File.absoluteFilePath())
                            : Folder + QLatin1Char('/') + File.fileName();
}

QString InstanceHash(const QString &SettingsFile)
{
    const QByteArray Hash =
        QCryptographicHash::hash(CanonicalPath(SettingsFile).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(Hash.left(16).toHex());
}

bool FitsSocket(const QString &Path)
{
    return QFile::encodeName(Path).size() <= MaxSocketPath;
}

bool IsSameUser(int Descriptor)
{
    ucred Peer = {};
    socklen_t Size = sizeof Peer;
    return ::getsockopt(Descriptor, SOL_SOCKET, SO_PEERCRED, &Peer, &Size) == 0 &&
           Peer.uid == ::geteuid();
}

// Running out of descriptors or kernel memory passes; any other failure of the socket stays.
bool Exhausted(int Error)
{
    return Error == EMFILE || Error == ENFILE || Error == ENOBUFS || Error == ENOMEM;
}

int Remaining(const QDeadlineTimer &Deadline)
{
    return static_cast<int>(Deadline.remainingTime());
}

void Drop(QLocalSocket *Peer)
{
    Peer->abort();
    Peer->deleteLater();
}

bool SameFile(const struct stat &One, const struct stat &Other)
{
    return One.st_dev == Other.st_dev && One.st_ino == Other.st_ino;
}

// What stands at a path, as lstat describes it, when it is not what the program keeps there:
// Kind (S_IFREG for the lock file, S_IFSOCK for the socket), the user's own, and for the lock
// file a file with no other names. Empty when it is what the program keeps there.
QString InTheWay(const struct stat &Info, mode_t Kind)
{
    const bool Own = Info.st_uid == ::geteuid();
    if ((Info.st_mode & S_IFMT) == Kind && Own && (Kind != S_IFREG || Info.st_nlink == 1)) {
        return {};
    }
    QString Found;
    switch (Info.st_mode & S_IFMT) {
    case S_IFREG:
        Found = Own && Info.st_nlink > 1 ? QStringLiteral("a file with other names (hard links)")
                                         : QStringLiteral("a file");
        break;
    case S_IFDIR:
        Found = QStringLiteral("a folder");
        break;
    case S_IFIFO:
        Found = QStringLiteral("a named pipe");
        break;
    case S_IFSOCK:
        Found = QStringLiteral("a socket");
        break;
    case S_IFLNK:
        Found = QStringLiteral("a symbolic link");
        break;
    case S_IFCHR:
    case S_IFBLK:
        Found = QStringLiteral("a device");
        break;
    default:
        Found = QStringLiteral("something of an unknown kind");
        break;
    }
    if (!Own) {
        Found += QStringLiteral(" owned by uid %1").arg(Info.st_uid);
    }
    return Found;
}

enum class TLockAt
{
    Taken,
    Held,
    InTheWay,
    Failed
};

// Opens the lock file at Path, or makes it, and takes its lock without waiting. Nothing but a
// regular file of the user's is opened, never through a link, and only without waiting, so
// that what is put in its place between the look and the opening is caught on the open
// descriptor. The lock counts only on the file that still has the name when it is taken: its
// owner removes the name before it lets the lock go.
TLockAt LockAt(const QString &Path, int &Descriptor, QString &Found, int &Error)
{
    const QByteArray Name = QFile::encodeName(Path);
    // A few rounds, for a name that changes between the look and the opening.
    for (int Round = 0; Round < 4; ++Round) {
        struct stat Seen = {};
        int File = -1;
        if (::lstat(Name.constData(), &Seen) != 0) {
            if (errno != ENOENT) {
                Error = errno;
                return TLockAt::Failed;
            }
            File =
                ::open(Name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } else if (Found = InTheWay(Seen, S_IFREG); !Found.isEmpty()) {
            return TLockAt::InTheWay;
        } else {
            File = ::open(Name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (File < 0 && (errno == EACCES || errno == EPERM)) {
                Found = QStringLiteral("a file the user may not write (%1)")
                            .arg(SystemErrorText(errno));
                return TLockAt::InTheWay;
            }
        }
        if (File < 0) {
            // Made or removed meanwhile, or replaced by something that is no file.
            if (errno == EEXIST || errno == ENOENT || errno == ELOOP || errno == ENXIO ||
                errno == EISDIR) {
                continue;
            }
            Error = errno;
            return TLockAt::Failed;
        }
        struct stat Opened = {};
        if (::fstat(File, &Opened) != 0 || !InTheWay(Opened, S_IFREG).isEmpty()) {
            ::close(File);
            continue;
        }
        if (::flock(File, LOCK_EX | LOCK_NB) != 0) {
            const int Failure = errno;
            ::close(File);
            if (Failure == EWOULDBLOCK) {
                return TLockAt::Held;
            }
            Error = Failure;
            return TLockAt::Failed;
        }
        struct stat Named = {};
        if (::lstat(Name.constData(), &Named) != 0 || !SameFile(Named, Opened)) {
            ::close(File);
            continue;
        }
        Descriptor = File;
        return TLockAt::Taken;
    }
    Error = EAGAIN;
    return TLockAt::Failed;
}

// Who holds the lock, for whoever looks: the process, the program and the machine, in the
// lines Qt's lock files use.
void WriteHolder(int Descriptor)
{
    const QByteArray Holder =
        QByteArray::number(static_cast<qint64>(::getpid())) + '\n' +
        QFile::encodeName(
            QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).fileName()) +
        '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(Descriptor, 0) == 0) {
        // The lines only tell; the lock is the same without them (a full disk, say).
        [[maybe_unused]] const ssize_t Written =
            ::pwrite(Descriptor, Holder.constData(), static_cast<size_t>(Holder.size()), 0);
    }
}

// Renames what stands at Path to a free name beside it; the new name, or empty with the
// system's reason in Error. Nothing is replaced on the way.
QString SetAside(const QString &Path, int &Error)
{
    const QByteArray From = QFile::encodeName(Path);
    for (int Round = 0; Round < 8; ++Round) {
        const QString Aside = Path + QStringLiteral(".set-aside-") +
                              QString::number(QRandomGenerator::global()->generate(), 16);
        const QByteArray To = QFile::encodeName(Aside);
        if (::renameat2(AT_FDCWD, From.constData(), AT_FDCWD, To.constData(), RENAME_NOREPLACE) ==
            0) {
            return Aside;
        }
        if (errno == EEXIST) {
            continue;
        }
        // A file system that cannot rename without replacing: the random name is checked free.
        struct stat Taken = {};
        if (errno == EINVAL && ::lstat(To.constData(), &Taken) != 0 &&
            ::rename(From.constData(), To.constData()) == 0) {
            return Aside;
        }
        Error = errno;
        return {};
    }
    Error = EEXIST;
    return {};
}

// InstanceSocketPath for the settings file whose hash is Hash.
QString SocketPathOfHash(const QString &Folder, const QString &Hash, int Fallback)
{
    const QString Suffix = Fallback == 0 ? QString() : u'-' + QString::number(Fallback);
    const QString Full = QDir(Folder).filePath(QStringLiteral("tarvolink-notify-") + Hash + Suffix);
    if (FitsSocket(Full)) {
        return Full;
    }
    const QString Prefix = QDir(Folder).filePath(QStringLiteral("tn-"));
    const qsizetype Room = MaxSocketPath - QFile::encodeName(Prefix).size() - Suffix.size();
    return Prefix + Hash.left(std::max(Room, ShortestHash)) + Suffix;
}

} // namespace

QString InstanceName(const QString &SettingsFile)
{
    return QStringLiteral("tarvolink-notify-") + InstanceHash(SettingsFile);
}

QString InstanceSocketPath(const QString &Folder, const QString &SettingsFile, int Fallback)
{
    return SocketPathOfHash(Folder, InstanceHash(SettingsFile), Fallback);
}

bool SocketFitsIn(const QString &Folder)
{
    return FitsSocket(QDir(Folder).filePath(QStringLiteral("tn-")) + QString(ShortestHash, u'0'));
}

QString UnguardedMessage(const QStringList &Reasons)
{
    return QStringLiteral("No folder fit for the program's lock and socket: ") +
           Reasons.join(QStringLiteral("; ")) +
           QStringLiteral(". A second start will not find this program, and both may run.");
}

TSingleInstance::TSingleInstance(const QString &SettingsFile, const QString &RuntimeFolder,
                                 const QStringList &OtherFolders, QObject *Parent)
    : QObject(Parent), FHash(InstanceHash(SettingsFile)), FRuntimeFolder(RuntimeFolder),
      FServerName(SocketPathOfHash(RuntimeFolder, FHash, 0)),
      FLockName(FServerName + QStringLiteral(".lock"))
{
    for (const QString &Folder : OtherFolders) {
        if (Folder != RuntimeFolder) {
            FOtherFolders.append(Folder);
        }
    }
    FRetry.setSingleShot(true);
    FRetry.setInterval(ListenRetryMs);
    connect(&FRetry, &QTimer::timeout, this, [this] {
        if (FListener < 0) {
            Listen();
        } else {
            Accept();
        }
    });
}

TSingleInstance::~TSingleInstance()
{
    Release();
}

TSingleInstance::TClaim TSingleInstance::Claim(int TimeoutMs)
{
    if (FRuntimeFolder.isEmpty()) {
        return TClaim::Unguarded;
    }
    if (!IsPrivateFolder(FRuntimeFolder)) {
        FProblem = FRuntimeFolder + QStringLiteral(": not a private folder of the user's");
        return TClaim::Unguarded;
    }
    if (!FitsSocket(FServerName)) {
        FProblem = FRuntimeFolder + QStringLiteral(": path too long for a socket");
        return TClaim::Unguarded;
    }
    const QDeadlineTimer Deadline(TimeoutMs);
    for (;;) {
        // An owner answers under whichever of the names it listens, wherever it took its lock.
        // One that takes the request but does not answer holds no lock, or the lock decides
        // that it does not answer.
        for (const QString &Name : SocketsToAsk()) {
            if (AskOwner(Name, Deadline) == TAsk::Taken) {
                return TClaim::HandedOver;
            }
        }
        switch (TakeLock()) {
        case TLock::Taken:
            Listen();
            return TClaim::Owner;
        case TLock::Failed:
            return TClaim::Unguarded;
        case TLock::Held:
            break;
        }
        // The owner holds the lock but does not listen yet, or is ending.
        if (Deadline.hasExpired()) {
            return TClaim::NoAnswer;
        }
        QThread::msleep(RetryMs);
    }
}

QStringList TSingleInstance::SocketsToAsk() const
{
    QStringList Folders{FRuntimeFolder};
    // An owner in another place counts only where that place is as private as ours.
    for (const QString &Other : FOtherFolders) {
        if (IsPrivateFolder(Other)) {
            Folders.append(Other);
        }
    }
    QStringList Names;
    for (const QString &Folder : std::as_const(Folders)) {
        for (int Fallback = 0; Fallback <= FallbackNames; ++Fallback) {
            const QString Name = SocketPathOfHash(Folder, FHash, Fallback);
            struct stat Info = {};
            if (FitsSocket(Name) && ::lstat(QFile::encodeName(Name).constData(), &Info) == 0 &&
                InTheWay(Info, S_IFSOCK).isEmpty()) {
                Names.append(Name);
            }
        }
    }
    return Names;
}

TSingleInstance::TLock TSingleInstance::TakeLock()
{
    const QString What = QStringLiteral("the program's lock file");
    for (int Fallback = 0; Fallback <= FallbackNames; ++Fallback) {
        const QString Name =
            SocketPathOfHash(FRuntimeFolder, FHash, Fallback) + QStringLiteral(".lock");
        const QString Next =
            Fallback < FallbackNames
                ? SocketPathOfHash(FRuntimeFolder, FHash, Fallback + 1) + QStringLiteral(".lock")
                : QString();
        // What is set aside leaves the name free; a few rounds, for a name that something keeps
        // taking.
        for (int Round = 0; Round < 3; ++Round) {
            QString Found;
            int Error = 0;
            switch (LockAt(Name, FLock, Found, Error)) {
            case TLockAt::Taken:
                FLockName = Name;
                WriteHolder(FLock);
                return TLock::Taken;
            case TLockAt::Held:
                FLockName = Name;
                return TLock::Held;
            case TLockAt::Failed:
                FProblem = Name + QStringLiteral(": the lock cannot be taken (") +
                           SystemErrorText(Error) + u')';
                return TLock::Failed;
            case TLockAt::InTheWay:
                break;
            }
            if (!SetAsideOrGiveUp(Name, Found, What, Next)) {
                break;
            }
        }
    }
    FProblem = FRuntimeFolder + QStringLiteral(": no name for the lock file is free");
    return TLock::Failed;
}

bool TSingleInstance::SetAsideOrGiveUp(const QString &Path, const QString &Found,
                                       const QString &What, const QString &Next)
{
    int Error = 0;
    const QString Aside = SetAside(Path, Error);
    if (!Aside.isEmpty()) {
        Report(QStringLiteral("%1 held %2 in place of %3; it is now %4.")
                   .arg(Path, Found, What, Aside));
        return true;
    }
    Report(QStringLiteral("%1 holds %2 in place of %3, which cannot be set aside (%4)%5.")
               .arg(Path, Found, What, SystemErrorText(Error),
                    Next.isEmpty() ? QStringLiteral(", and no other name is left")
                                   : QStringLiteral(": the program uses %1 instead").arg(Next)));
    return false;
}

bool TSingleInstance::ChooseSocketName()
{
    const QString What = QStringLiteral("the program's socket");
    for (int Fallback = 0; Fallback <= FallbackNames; ++Fallback) {
        const QString Name = SocketPathOfHash(FRuntimeFolder, FHash, Fallback);
        const QString Next = SocketPathOfHash(FRuntimeFolder, FHash, Fallback + 1);
        if (!FitsSocket(Name)) {
            break;
        }
        const QByteArray Path = QFile::encodeName(Name);
        for (int Round = 0; Round < 3; ++Round) {
            struct stat Info = {};
            if (::lstat(Path.constData(), &Info) != 0) {
                FServerName = Name;
                return true;
            }
            const QString Found = InTheWay(Info, S_IFSOCK);
            if (Found.isEmpty()) {
                // A socket of the user's that no one answered on, left by an owner that was
                // killed: the lock says it is no one's now.
                ::unlink(Path.constData());
                continue;
            }
            if (!SetAsideOrGiveUp(Name, Found, What,
                                  Fallback < FallbackNames && FitsSocket(Next) ? Next
                                                                               : QString())) {
                break;
            }
        }
    }
    Report(QStringLiteral("Later starts cannot reach this program: no name for its socket is "
                          "free in %1.")
               .arg(FRuntimeFolder));
    return false;
}

void TSingleInstance::Report(const QString &Text)
{
    if (!FReported.contains(Text)) {
        FReported.insert(Text);
        qWarning("%s", qUtf8Printable(Text));
    }
}

void TSingleInstance::Release()
{
    // The socket goes while the lock is still held, so that the next owner never meets it
    // (nor loses its own socket to this one's removal), and so does the lock file's name,
    // while it is still this lock's.
    FRetry.stop();
    delete FServing;
    FServing = nullptr;
    FNotifier = nullptr;
    if (FListener >= 0) {
        ::close(FListener);
        FListener = -1;
        ::unlink(QFile::encodeName(FServerName).constData());
    }
    if (FLock >= 0) {
        const QByteArray Name = QFile::encodeName(FLockName);
        struct stat Named = {};
        struct stat Held = {};
        if (::lstat(Name.constData(), &Named) == 0 && ::fstat(FLock, &Held) == 0 &&
            SameFile(Named, Held)) {
            ::unlink(Name.constData());
        }
        ::close(FLock);
        FLock = -1;
    }
}

TSingleInstance::TAsk TSingleInstance::AskOwner(const QString &ServerName,
                                                const QDeadlineTimer &Deadline) const
{
    QLocalSocket Owner;
    Owner.setReadBufferSize(MaxLineBytes);
    Owner.connectToServer(ServerName);
    if (!Owner.waitForConnected(Remaining(Deadline))) {
        return TAsk::NoOwner;
    }
    Owner.write(ShowRequest);
    if (!Owner.waitForBytesWritten(Remaining(Deadline))) {
        return Owner.state() == QLocalSocket::ConnectedState ? TAsk::Silent : TAsk::NoOwner;
    }
    QByteArray Answer;
    while (!Answer.contains('\n') && Answer.size() < MaxLineBytes) {
        if (Owner.bytesAvailable() == 0 && !Owner.waitForReadyRead(Remaining(Deadline)) &&
            Owner.bytesAvailable() == 0) {
            // Closed without an answer: the owner is ending, and the lock decides anew.
            return Owner.state() == QLocalSocket::ConnectedState ? TAsk::Silent : TAsk::NoOwner;
        }
        Answer += Owner.read(MaxLineBytes - Answer.size());
    }
    return Answer == ShowTaken ? TAsk::Taken : TAsk::Silent;
}

void TSingleInstance::Listen()
{
    if (!ChooseSocketName()) {
        return;
    }
    const QByteArray Path = QFile::encodeName(FServerName);
    const int Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const auto Failed = [this](int Error) {
        if (Exhausted(Error)) {
            RetryLater();
        } else {
            Report(QStringLiteral("Later starts cannot reach this program: ") +
                   SystemErrorText(Error));
        }
    };
    if (Listener < 0) {
        Failed(errno);
        return;
    }
    sockaddr_un Address = {};
    Address.sun_family = AF_UNIX;
    std::memcpy(Address.sun_path, Path.constData(), static_cast<std::size_t>(Path.size()));
    if (::bind(Listener, reinterpret_cast<const sockaddr *>(&Address), sizeof Address) != 0) {
        const int Error = errno;
        ::close(Listener);
        Failed(Error);
        return;
    }
    // Only the user may reach the socket, whatever the folder allows.
    if (::chmod(Path.constData(), 0600) != 0 || ::listen(Listener, Backlog) != 0) {
        const int Error = errno;
        ::close(Listener);
        ::unlink(Path.constData());
        Failed(Error);
        return;
    }
    FListener = Listener;
    FServing = new QObject(this);
    FNotifier = new QSocketNotifier(FListener, QSocketNotifier::Read, FServing);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSingleInstance::Accept);
}

void TSingleInstance::RetryLater()
{
    // A waiting connection keeps the socket readable: no more tries until the pause ends.
    if (FNotifier != nullptr) {
        FNotifier->setEnabled(false);
    }
    FRetry.start();
}

void TSingleInstance::Accept()
{
    if (FNotifier == nullptr) {
        return;
    }
    FNotifier->setEnabled(true);
    for (;;) {
        const int Descriptor = ::accept4(FListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (Descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // The connection waits in the queue until the owner has a descriptor for it.
                RetryLater();
            }
            return;
        }
        if (!IsSameUser(Descriptor)) {
            ::close(Descriptor);
            continue;
        }
        auto *Peer = new QLocalSocket(FServing);
        if (!Peer->setSocketDescriptor(Descriptor)) {
            ::close(Descriptor);
            delete Peer;
            RetryLater();
            return;
        }
        Peer->setReadBufferSize(MaxLineBytes);
        connect(Peer, &QLocalSocket::disconnected, Peer, &QObject::deleteLater);
        connect(Peer, &QLocalSocket::readyRead, this, [this, Peer] { Read(Peer); });
        QTimer::singleShot(PeerDeadlineMs, Peer, [Peer] { Drop(Peer); });
        Read(Peer);
    }
}

void TSingleInstance::Read(QLocalSocket *Peer)
{
    if (!Peer->canReadLine()) {
        if (Peer->bytesAvailable() >= MaxLineBytes) {
            Drop(Peer);
        }
        return;
    }
    if (Peer->readLine(MaxLineBytes + 1) != ShowRequest) {
        Drop(Peer);
        return;
    }
    disconnect(Peer, &QLocalSocket::readyRead, this, nullptr);
    Peer->write(ShowTaken);
    Peer->disconnectFromServer();
    Q_EMIT ShowRequested();
}
