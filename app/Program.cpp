/*
 * Makes the application's title, installs Qt's Russian texts and turns stop signals into a Qt
 * signal. OnStopSignal writes a byte to a socket pair, the notifier wakes the event loop, and
 * Drain empties the pair and emits Received. Pipe and Former are global because a signal handler
 * gets no object.
 */
#include "app/Program.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTranslator>

#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

QString ApplicationTitle(const QString &ProgramPath)
{
    // Only the last extension goes: "my.App.bin" gives "my.App", and the title is "My.app".
    const QString Name = QFileInfo(ProgramPath).completeBaseName();
    if (Name.isEmpty()) {
        return Name;
    }
    return Name.left(1).toUpper() + Name.mid(1).toLower();
}

bool LoadQtTranslation(QTranslator &Translator)
{
    return Translator.load(QStringLiteral("qtbase_ru"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           QCoreApplication::installTranslator(&Translator);
}

namespace {

constexpr std::array StopSignals{SIGTERM, SIGHUP, SIGINT};

// The signal handler writes a byte into Pipe[0]; the notifier reads it from Pipe[1].
int Pipe[2] = {-1, -1};
struct sigaction Former[StopSignals.size()];

void OnStopSignal(int)
{
    const int SavedErrno = errno;
    const char Byte = 1;
    // The socket does not block, so a full buffer just loses the byte; those already waiting wake
    // the notifier anyway.
    [[maybe_unused]] const ssize_t Written = ::write(Pipe[0], &Byte, 1);
    errno = SavedErrno;
}

} // namespace

TStopSignals::TStopSignals(QObject *Parent) : QObject(Parent)
{
    // On failure FNotifier stays null and no handler is replaced, so the destructor has nothing to
    // undo.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, Pipe) != 0) {
        return;
    }
    FNotifier = new QSocketNotifier(Pipe[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TStopSignals::Drain);

    struct sigaction Action = {};
    Action.sa_handler = OnStopSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (std::size_t I = 0; I < StopSignals.size(); ++I) {
        ::sigaction(StopSignals[I], &Action, &Former[I]);
    }
}

TStopSignals::~TStopSignals()
{
    if (FNotifier == nullptr) {
        return;
    }
    // The former handlers return before the sockets close, so that OnStopSignal is no longer
    // installed when its descriptor goes.
    for (std::size_t I = 0; I < StopSignals.size(); ++I) {
        ::sigaction(StopSignals[I], &Former[I], nullptr);
    }
    delete FNotifier;
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    Pipe[0] = Pipe[1] = -1;
}

void TStopSignals::Drain()
{
    char Bytes[64];
    bool Any = false;
    // Reads until the non-blocking socket is empty; signals that came close together give one
    // Received.
    while (::read(Pipe[1], Bytes, sizeof Bytes) > 0) {
        Any = true;
    }
    if (Any) {
        Q_EMIT Received();
    }
}
