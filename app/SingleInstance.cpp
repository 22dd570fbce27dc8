#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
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

// A folder only this user can enter, so that its socket and lock are out of other users'
// reach.
bool IsPrivateFolder(const QString &Folder)
{
    struct stat Info = {};
    return !Folder.isEmpty() && ::stat(QFile::encodeName(Folder).constData(), &Info) == 0 &&
           S_ISDIR(Info.st_mode) && Info.st_uid == ::geteuid() && (Info.st_mode & 077) == 0;
}

bool IsSameUser(qintptr Descriptor)
{
    ucred Peer = {};
    socklen_t Size = sizeof Peer;
    return ::getsockopt(static_cast<int>(Descriptor), SOL_SOCKET, SO_PEERCRED, &Peer, &Size) == 0 &&
           Peer.uid == ::geteuid();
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
    const QByteArray Hash =
        QCryptographicHash::hash(CanonicalPath(SettingsFile).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("tarvolink-notify-") + QString::fromLatin1(Hash.left(16).toHex());
}

TSingleInstance::TSingleInstance(const QString &SettingsFile, const QString &RuntimeFolder,
                                 QObject *Parent)
    : QObject(Parent), FRuntimeFolder(RuntimeFolder),
      FServerName(QDir(RuntimeFolder).filePath(InstanceName(SettingsFile))),
      FLock(std::make_unique<QLockFile>(LockFileName()))
{}

TSingleInstance::~TSingleInstance()
{
    // The socket goes while the lock is still held, so that the next owner never meets it
    // (nor loses its own socket to this one's removal).
    delete FServer;
}

QString TSingleInstance::LockFileName() const
{
    return FServerName + QStringLiteral(".lock");
}

TSingleInstance::TClaim TSingleInstance::Claim(int TimeoutMs)
{
    if (!IsPrivateFolder(FRuntimeFolder)) {
        return TClaim::Unguarded;
    }
    const QDeadlineTimer Deadline(TimeoutMs);
    for (;;) {
        switch (AskOwner(Deadline)) {
        case TAsk::Taken:
            return TClaim::HandedOver;
        case TAsk::Silent:
            return TClaim::NoAnswer;
        case TAsk::NoOwner:
            break;
        }
        if (FLock->tryLock(0)) {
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

TSingleInstance::TAsk TSingleInstance::AskOwner(const QDeadlineTimer &Deadline) const
{
    QLocalSocket Owner;
    Owner.setReadBufferSize(MaxLineBytes);
    Owner.connectToServer(FServerName);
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
    // A socket file left by an owner that was killed is in the way; the lock says it is no
    // one's now.
    QLocalServer::removeServer(FServerName);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    if (!FServer->listen(FServerName)) {
        qWarning("Later starts cannot reach this program: %s",
                 qUtf8Printable(FServer->errorString()));
    }
}

void TSingleInstance::Accept()
{
    while (QLocalSocket *Peer = FServer->nextPendingConnection()) {
        if (!IsSameUser(Peer->socketDescriptor())) {
            Drop(Peer);
            continue;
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
