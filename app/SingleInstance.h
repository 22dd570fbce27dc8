#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QLocalSocket;
class QLockFile;
class QSocketNotifier;

// One running program per settings file. The program that owns a settings file holds a lock
// file and listens on a local socket, both in the user's runtime folder and named after the
// settings file's path. A later start for the same file asks the owner to show its window
// and ends; two settings files (two program folders) have two owners side by side.
//
// The lock decides between starts that race each other. A lock left by a program that was
// killed is recovered: Qt's lock file takes it for stale when its holder's process is gone
// (or is another program, or the machine has booted since), and it can only be removed while
// no living process holds its native lock, so the lock of a living owner is never taken. A
// socket file left behind is removed by the next owner, which holds the lock by then.
//
// The wire is one line each way: the later start sends "show\n", the owner answers "ok\n"
// and then emits ShowRequested. The owner reads at most a short line from a peer, drops
// peers that send anything else or take too long, and serves only the user it runs as.
//
// The socket stays in place for the owner's whole run: when the owner cannot take a waiting
// connection (it holds as many descriptors as the system lets it), the connections wait in the
// socket's queue and the owner tries again shortly, and an owner that could not make its
// socket at all makes it once it can. A socket path too long for the system (a runtime
// folder with a long path) keeps a shorter part of the hash in its name.
class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class TClaim
    {
        // This start owns the settings file and serves the later starts.
        Owner,
        // The owner was asked to show its window and took the request.
        HandedOver,
        // An owner holds the lock but did not take the request in time.
        NoAnswer,
        // The runtime folder is missing, not private to the user, or the lock cannot be
        // made there: this start runs without the guard.
        Unguarded,
    };

    // How long Claim waits for an owner that is starting (it holds the lock but does not
    // listen yet) or that is slow to answer.
    static constexpr int DefaultTimeoutMs = 5000;

    // The claim lies in RuntimeFolder. An owner that started in other surroundings may
    // listen in one of OtherFolders (the fallback of a runtime folder that was not there
    // yet): later starts ask there too.
    TSingleInstance(const QString &SettingsFile, const QString &RuntimeFolder,
                    const QStringList &OtherFolders = QStringList(), QObject *Parent = nullptr);
    ~TSingleInstance() override;

    // Owns the settings file, or hands the show request over to its owner.
    TClaim Claim(int TimeoutMs = DefaultTimeoutMs);
    // The owner gives up its claim: it stops listening, drops the requests it has not
    // answered yet, and releases the lock, so that the next start owns the file. The program
    // does this first when it ends.
    void Release();
    // Whether this owner listens now.
    bool Listening() const { return FListener >= 0; }

    // The full paths of the local socket and of the lock file.
    const QString &ServerName() const { return FServerName; }
    QString LockFileName() const;

Q_SIGNALS:
    // A later start asked for the window.
    void ShowRequested();

private:
    enum class TAsk
    {
        Taken,
        NoOwner,
        Silent
    };
    TAsk AskOwner(const QString &ServerName, const QDeadlineTimer &Deadline) const;
    void Listen();
    void Accept();
    // The system has no descriptor to spare: try again shortly.
    void RetryLater();
    void Read(QLocalSocket *Peer);

    QString FRuntimeFolder;
    QString FServerName;
    QStringList FOtherServerNames;
    std::unique_ptr<QLockFile> FLock;
    bool FOwner = false;
    // The listening socket, its notifier and the peers being served (children of FServing).
    int FListener = -1;
    QObject *FServing = nullptr;
    QSocketNotifier *FNotifier = nullptr;
    QTimer FRetry;
};

// The name the socket and the lock share for SettingsFile: the program's name and a hash of
// the file's absolute path, with links resolved where the file or its folder exists.
QString InstanceName(const QString &SettingsFile);
// The socket's path for SettingsFile in Folder: Folder/InstanceName, or, where that is too
// long for a socket, a name with as much of the hash as fits (at least 8 hexadecimal digits).
QString InstanceSocketPath(const QString &Folder, const QString &SettingsFile);
