#include "app/SingleInstance.h"

#include "settings/ProgramFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

} // namespace

QString InstanceName(const QString &SettingsFile)
{
    return QStringLiteral("tarvolink-notify-") + InstanceHash(SettingsFile);
}

QString InstanceSocketPath(const QString &Folder, const QString &SettingsFile)
{
    const QString Full = QDir(Folder).filePath(InstanceName(SettingsFile));
    if (FitsSocket(Full)) {
        return Full;
    }
    const QString Prefix = QDir(Folder).filePath(QStringLiteral("tn-"));
    const qsizetype Room = MaxSocketPath - QFile::encodeName(Prefix).size();
    return Prefix + InstanceHash(SettingsFile).left(std::max(Room, ShortestHash));
}

TSingleInstance::TSingleInstance(const QString &SettingsFile, const QString &RuntimeFolder,
                                 const QStringList &OtherFolders, QObject *Parent)
    : QObject(Parent), FRuntimeFolder(RuntimeFolder),
      FServerName(InstanceSocketPath(RuntimeFolder, SettingsFile)),
      FLock(std::make_unique<QLockFile>(LockFileName()))
{
    for (const QString &Folder : OtherFolders) {
        if (Folder != RuntimeFolder) {
            FOtherServerNames.append(InstanceSocketPath(Folder, SettingsFile));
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

QString TSingleInstance::LockFileName() const
{
    return FServerName + QStringLiteral(".lock");
}

TSingleInstance::TClaim TSingleInstance::Claim(int TimeoutMs)
{
    if (!IsPrivateFolder(FRuntimeFolder) || !FitsSocket(FServerName)) {
        return TClaim::Unguarded;
    }
    const QDeadlineTimer Deadline(TimeoutMs);
    for (;;) {
        // An owner in another place counts only where that place is as private as ours.
        QStringList Names{FServerName};
        for (const QString &Other : std::as_const(FOtherServerNames)) {
            if (IsPrivateFolder(QFileInfo(Other).absolutePath())) {
                Names.append(Other);
            }
        }
        for (const QString &Name : std::as_const(Names)) {
            switch (AskOwner(Name, Deadline)) {
            case TAsk::Taken:
                return TClaim::HandedOver;
            case TAsk::Silent:
                return TClaim::NoAnswer;
            case TAsk::NoOwner:
                break;
            }
        }
        if (FLock->tryLock(0)) {
            FOwner = true;
            Listen();
            return TClaim::Owner;
        }
        if (FLock->error() != QLockFile::LockFailedError) {
            return TClaim::Unguarded;
        }
        // The owner holds the lock but does not listen yet, or is ending.
        if (Deadline.hasExpired()) {
            return TClaim::NoAnswer;
        }
        QThread::msleep(RetryMs);
    }
}

void TSingleInstance::Release()
{
    // The socket goes while the lock is still held, so that the next owner never meets it
    // (nor loses its own socket to this one's removal).
    FRetry.stop();
    delete FServing;
    FServing = nullptr;
    FNotifier = nullptr;
    if (FListener >= 0) {
        ::close(FListener);
        FListener = -1;
        ::unlink(QFile::encodeName(FServerName).constData());
    }
    if (FOwner) {
        FOwner = false;
        FLock->unlock();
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
    const QByteArray Path = QFile::encodeName(FServerName);
    // A socket file left by an owner that was killed is in the way; the lock says it is no
    // one's now.
    ::unlink(Path.constData());
    const int Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Listener < 0) {
        if (Exhausted(errno)) {
            RetryLater();
        } else {
            qWarning("Later starts cannot reach this program: %s", std::strerror(errno));
        }
        return;
    }
    sockaddr_un Address = {};
    Address.sun_family = AF_UNIX;
    std::memcpy(Address.sun_path, Path.constData(), static_cast<std::size_t>(Path.size()));
    // Only the user may reach the socket, whatever the folder allows.
    if (::bind(Listener, reinterpret_cast<const sockaddr *>(&Address), sizeof Address) != 0 ||
        ::chmod(Path.constData(), 0600) != 0 || ::listen(Listener, Backlog) != 0) {
        const int Error = errno;
        ::close(Listener);
        ::unlink(Path.constData());
        if (Exhausted(Error)) {
            RetryLater();
        } else {
            qWarning("Later starts cannot reach this program: %s", std::strerror(Error));
        }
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
