/*
 * Starts a private dbus-daemon on a socket in a temporary folder and opens named connections to
 * it. Start() reads the address from the daemon's output, and Connect() needs it. Connection names
 * are collected in FNames so that DisconnectAll() can close them.
 */
#include "tests/support/TestBus.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

TTestBus::~TTestBus()
{
    Stop();
}

void TTestBus::Stop()
{
    DisconnectAll();
    FDaemon.terminate();
    FDaemon.waitForFinished();
}

bool TTestBus::Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool TTestBus::Start()
{
    if (!FFolder.isValid()) {
        return false;
    }
    FDaemon.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"),
         QStringLiteral("--print-address=1"),
         QStringLiteral("--address=unix:path=") + FFolder.filePath(QStringLiteral("bus"))});
    if (!FDaemon.waitForStarted()) {
        return false;
    }
    const QDeadlineTimer Deadline(10000);
    // The daemon prints its address once it listens; after 10 seconds without a full line, the
    // check below normally fails on an empty address.
    while (!FDaemon.canReadLine() && !Deadline.hasExpired()) {
        FDaemon.waitForReadyRead(100);
    }
    FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    return FAddress.startsWith(QStringLiteral("unix:"));
}

QDBusConnection TTestBus::Connect(const QString &Name)
{
    // Qt returns the existing connection for a name already in use, so the counter keeps them
    // apart: "service" gives "service1", then perhaps "service2".
    const QString Unique = Name + QString::number(++FConnections);
    FNames.append(Unique);
    return QDBusConnection::connectToBus(FAddress, Unique);
}

QDBusConnection TTestBus::Missing()
{
    const QString Unique = QStringLiteral("nobus") + QString::number(++FConnections);
    FNames.append(Unique);
    return QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + FFolder.filePath(QStringLiteral("none")), Unique);
}

void TTestBus::DisconnectAll()
{
    for (const QString &Name : std::as_const(FNames)) {
        QDBusConnection::disconnectFromBus(Name);
    }
    FNames.clear();
}
