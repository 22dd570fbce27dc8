#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class QLocalSocket;
class QSocketNotifier;

// One running program per settings file. The program that owns a settings file holds a lock
// file and listens on a local socket, both in the user's runtime folder and named after the
// settings file's path. A later start for the same file asks the owner to show its window
// and ends; two settings files (two program folders) have two owners side by side.
//
// The lock decides between starts that race each other. It is the system's lock on the open
// lock file (flock, as Qt's lock files take it too), which ends with its holder however the
// holder ends: a lock file left by a program that was killed is no one's, and the next start
// takes it over. A socket file left behind is removed by the next owner, which holds the lock
// by then. So a start that finds the lock held knows that a program runs.
//
// Whatever else stands at the lock's or the socket's path (a folder, a named pipe, a socket
// at the lock's path, a link, a device, another user's file, a file the user may not open) is
// never followed, opened for reading or writing, or waited on: it is set aside under a name
// of its own beside it, which the user may do in a folder of the user's, whoever owns the
// thing, and the start goes on. Where it cannot be set aside (another user's thing in a folder
// with the sticky bit), the start takes the next of a few fallback names. Every start goes
// through the names in the same order, and a later start asks an owner under each of them, so
// the two meet. Each such find is reported once, on the standard error output, with the path
// and what stood there; nothing is deleted but a socket of the user's at the socket's path.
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
        // A program holds the lock but did not take the request in time.
        NoAnswer,
        // The runtime folder is missing, not private to the user, or the lock cannot be
        // made there: this start runs without the guard.
        Unguarded,
    };

    // How long Claim waits for an owner that is starting (it holds the lock but does not
    // listen yet) or that is slow to answer.
    static constexpr int DefaultTimeoutMs = 5000;
    // How many names after the usual one the lock and the socket may fall back to.
    static constexpr int FallbackNames = 3;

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

    // The full paths of the local socket and of the lock file: the usual names, or the
    // fallback names the claim took.
    const QString &ServerName() const { return FServerName; }
    const QString &LockFileName() const { return FLockName; }
    // Why the claim ended Unguarded in a folder that was given; empty when no folder was.
    const QString &Problem() const { return FProblem; }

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
    enum class TLock
    {
        Taken,
        Held,
        Failed
    };
    TAsk AskOwner(const QString &ServerName, const QDeadlineTimer &Deadline) const;
    // The sockets of this user under the program's names, in the runtime folder and in the
    // other folders: where an owner may listen.
    QStringList SocketsToAsk() const;
    // Takes the lock under the first name whose path holds no more than a lock file.
    TLock TakeLock();
    // Clears Path of what stands there in place of What; false when it cannot be set aside,
    // and the next name (Next, when there is one) is to be tried.
    bool SetAsideOrGiveUp(const QString &Path, const QString &Found, const QString &What,
                          const QString &Next);
    // Takes the first of the socket's names that is free or can be made free.
    bool ChooseSocketName();
    void Listen();
    void Accept();
    // The system has no descriptor to spare: try again shortly.
    void RetryLater();
    void Read(QLocalSocket *Peer);
    // Says Text on the standard error output, once for the run.
    void Report(const QString &Text);

    // The hash of the settings file's path that the socket's and the lock's names carry.
    QString FHash;
    QString FRuntimeFolder;
    QStringList FOtherFolders;
    QString FServerName;
    QString FLockName;
    // The open lock file while this start holds the lock.
    int FLock = -1;
    QString FProblem;
    QSet<QString> FReported;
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
// A fallback name (Fallback 1 and up) ends in "-" and its number.
QString InstanceSocketPath(const QString &Folder, const QString &SettingsFile, int Fallback = 0);
// Whether a socket's path fits in Folder, with the shortest of the names.
bool SocketFitsIn(const QString &Folder);
// The one message of a start that runs without the guard: Reasons, the folders tried and why
// each was refused, and that a second start may then run beside this one.
QString UnguardedMessage(const QStringList &Reasons);
