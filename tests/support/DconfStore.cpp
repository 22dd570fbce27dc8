/*
 * Runs dconf's service on a bus the caller supplies and drives gsettings as a child process to
 * change and read settings. Environment() ties the parts together: the service, gsettings and,
 * after UseInThisProcess(), the test process itself get the same bus address, backend and folders,
 * so they work on one database. Start() comes before Set(), Reset() and Get(), because it keeps
 * the bus address that Run() hands to the tool.
 */
#include "tests/support/DconfStore.h"

#include "tests/support/TestBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString ServiceProgram = QStringLiteral("/usr/libexec/dconf-service");
const QString ServiceName = QStringLiteral("ca.desrt.dconf");
const QString NotificationsSchema =
    QStringLiteral("/usr/share/glib-2.0/schemas/org.gnome.desktop.notifications.gschema.xml");
// How long a command of the store may take, on a loaded machine too.
constexpr int CommandMs = 20000;

} // namespace

TDconfStore::TDconfStore()
{
    if (FFolder.isValid()) {
        QDir(FFolder.path()).mkpath(QStringLiteral("config"));
        QDir(FFolder.path()).mkpath(QStringLiteral("run"));
        // The XDG rules want a runtime folder that its owner alone can enter, so the mode is set
        // rather than left to the umask.
        QFile::setPermissions(FFolder.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TDconfStore::~TDconfStore()
{
    Stop();
}

QString TDconfStore::Missing()
{
    QStringList Missing;
    if (!TTestBus::Available()) {
        Missing.append(QStringLiteral("dbus-daemon"));
    }
    if (!QFile::exists(ServiceProgram)) {
        Missing.append(ServiceProgram);
    }
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty()) {
        Missing.append(QStringLiteral("gsettings"));
    }
    if (!QFile::exists(NotificationsSchema)) {
        Missing.append(NotificationsSchema);
    }
    return Missing.join(QStringLiteral(", "));
}

QProcessEnvironment TDconfStore::Environment(const QString &BusAddress) const
{
    // Starting from the system's environment keeps PATH, by which gsettings is found; the inserts
    // below replace the user's own bus, store and folders.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), BusAddress);
    Environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
    Environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       FFolder.filePath(QStringLiteral("config")));
    Environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FFolder.filePath(QStringLiteral("run")));
    return Environment;
}

bool TDconfStore::Start(const QString &BusAddress)
{
    FBusAddress = BusAddress;
    FService.setProcessEnvironment(Environment(BusAddress));
    FService.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FService.start(ServiceProgram, {});
    if (!FService.waitForStarted(CommandMs)) {
        return false;
    }
    // It serves once it owns its name on the bus.
    const QString Watcher = QStringLiteral("dconf-store-watch");
    bool Serving = false;
    {
        QDBusConnection Bus = QDBusConnection::connectToBus(BusAddress, Watcher);
        const QDeadlineTimer Deadline(CommandMs);
        // Ends in one of three ways: the name is owned, 20 seconds have passed, or the service has
        // exited, which makes further waiting pointless.
        while (!Serving && !Deadline.hasExpired() && FService.state() == QProcess::Running) {
            Serving = Bus.interface()->isServiceRegistered(ServiceName).value();
            if (!Serving) {
                QThread::msleep(20);
            }
        }
    }
    // Bus has to be out of scope here, hence the inner block: Qt keeps a connection open while a
    // QDBusConnection object still refers to it.
    QDBusConnection::disconnectFromBus(Watcher);
    return Serving;
}

void TDconfStore::Stop()
{
    // Makes a second call harmless, such as the destructor's after a test has called Stop()
    // itself.
    if (FService.state() == QProcess::NotRunning) {
        return;
    }
    FService.terminate();
    if (!FService.waitForFinished(CommandMs)) {
        FService.kill();
        FService.waitForFinished(CommandMs);
    }
}

bool TDconfStore::Run(const QStringList &Arguments, QByteArray *Output)
{
    QProcess Tool;
    Tool.setProcessEnvironment(Environment(FBusAddress));
    Tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Tool.start(QStringLiteral("gsettings"), Arguments);
    // False also when gsettings could not be started, so that case needs no check of its own.
    if (!Tool.waitForFinished(CommandMs)) {
        Tool.kill();
        Tool.waitForFinished(CommandMs);
        return false;
    }
    if (Output != nullptr) {
        *Output = Tool.readAllStandardOutput();
    }
    // The exit code means something only after a normal exit, so a crashed tool is ruled out
    // first.
    return Tool.exitStatus() == QProcess::NormalExit && Tool.exitCode() == 0;
}

bool TDconfStore::Set(const QString &Schema, const QString &Key, const QString &Value)
{
    return Run({QStringLiteral("set"), Schema, Key, Value});
}

bool TDconfStore::Reset(const QString &Schema, const QString &Key)
{
    return Run({QStringLiteral("reset"), Schema, Key});
}

QString TDconfStore::Get(const QString &Schema, const QString &Key)
{
    QByteArray Output;
    // gsettings ends its output with a newline: "false\n" becomes "false". A string value keeps
    // the quotes the tool prints around it.
    return Run({QStringLiteral("get"), Schema, Key}, &Output) ? QString::fromUtf8(Output).trimmed()
                                                              : QString();
}

void TDconfStore::UseInThisProcess(const QString &BusAddress) const
{
    const QProcessEnvironment Wanted = Environment(BusAddress);
    // These names must match the ones Environment() inserts.
    for (const char *Name :
         {"DBUS_SESSION_BUS_ADDRESS", "GSETTINGS_BACKEND", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        qputenv(Name, Wanted.value(QString::fromLatin1(Name)).toUtf8());
    }
}
