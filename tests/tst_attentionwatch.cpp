// The watches of the desktop's do-not-disturb on a bus of the test's own: the notification
// service's property Inhibited, the settings portal's show-banners and Xfce's settings daemon
// with the notification daemon's /do-not-disturb, with the test in the services' place: a
// service that answers at once, late, never, with an error, one that storms, one that goes
// and comes back. Each case runs for every service.

#include "desktop/AttentionWatch.h"
#include "desktop/XfceDoNotDisturb.h"
#include "tests/support/TestBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

const QString NotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsNamespace = QStringLiteral("org.gnome.desktop.notifications");
const QString ShowBanners = QStringLiteral("show-banners");

// How long the first question holds in these tests, and how long a question stays out:
// long enough that a loaded machine does not turn an answer into silence.
constexpr int AnswerMs = 1000;
constexpr int GiveUpMs = 10000;
constexpr TAnswerLimits TestLimits{AnswerMs, GiveUpMs};

// One of the services, as the watch sees it.
struct TKind
{
    QString Service;
    QString Path;
    // The value of the setting that holds, and the one that does not.
    bool HeldValue;
    std::unique_ptr<TBusAttentionSource> (*Watch)(const QDBusConnection &Bus,
                                                  const TAnswerLimits &Limits);
    // The service's signal that the value changed.
    QDBusMessage (*Changed)(const QVariant &Value);
};

const TKind Notifications{QStringLiteral("org.freedesktop.Notifications"),
                          QStringLiteral("/org/freedesktop/Notifications"), true,
                          [](const QDBusConnection &Bus,
                             const TAnswerLimits &Limits) -> std::unique_ptr<TBusAttentionSource> {
                              return std::make_unique<TInhibitedWatch>(Bus, nullptr, Limits);
                          },
                          [](const QVariant &Value) {
                              QDBusMessage Signal = QDBusMessage::createSignal(
                                  QStringLiteral("/org/freedesktop/Notifications"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("PropertiesChanged"));
                              Signal << NotificationsInterface
                                     << QVariantMap{{QStringLiteral("Inhibited"), Value}}
                                     << QStringList();
                              return Signal;
                          }};

const TKind Portal{
    QStringLiteral("org.freedesktop.portal.Desktop"),
    QStringLiteral("/org/freedesktop/portal/desktop"), false,
    [](const QDBusConnection &Bus,
       const TAnswerLimits &Limits) -> std::unique_ptr<TBusAttentionSource> {
        return std::make_unique<TBannersWatch>(Bus, nullptr, Limits);
    },
    [](const QVariant &Value) {
        QDBusMessage Signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        Signal << NotificationsNamespace << ShowBanners << QVariant::fromValue(QDBusVariant(Value));
        return Signal;
    }};

const QString XfconfInterface = QStringLiteral("org.xfce.Xfconf");
const QString NotifydChannel = QStringLiteral("xfce4-notifyd");
const QString DoNotDisturb = QStringLiteral("/do-not-disturb");

const TKind Xfconf{
    QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"), true,
    [](const QDBusConnection &Bus,
       const TAnswerLimits &Limits) -> std::unique_ptr<TBusAttentionSource> {
        return std::make_unique<TXfceDoNotDisturbWatch>(Bus, nullptr, Limits);
    },
    [](const QVariant &Value) {
        QDBusMessage Signal = QDBusMessage::createSignal(
            QStringLiteral("/org/xfce/Xfconf"), XfconfInterface, QStringLiteral("PropertyChanged"));
        Signal << NotifydChannel << DoNotDisturb << QVariant::fromValue(QDBusVariant(Value));
        return Signal;
    }};

const TKind &KindNamed(const QString &Name)
{
    if (Name == u"portal") {
        return Portal;
    }
    return Name == u"xfconf" ? Xfconf : Notifications;
}

// A service's signal that says only that Inhibited changed, not to what.
QDBusMessage Invalidated()
{
    QDBusMessage Signal = QDBusMessage::createSignal(
        Notifications.Path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    Signal << NotificationsInterface << QVariantMap() << QStringList{QStringLiteral("Inhibited")};
    return Signal;
}

// The service's object: answers the watch's question (Properties.Get of Inhibited, the
// portal's Read, which wraps its value in one more variant, or the settings daemon's
// GetProperty) as the test says: at once, with an error, never, or when the test says so.
class TServiceObject : public QDBusVirtualObject
{
public:
    enum class TAnswer
    {
        Value,
        Error,
        Silence,
        Later
    };
    TAnswer Answer = TAnswer::Value;
    QVariant Value;
    int Questions = 0;
    // The questions kept for a later answer.
    QList<QDBusMessage> Kept;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &Message, const QDBusConnection &Connection) override
    {
        const QString First = Message.arguments().value(0).toString();
        const QString Second = Message.arguments().value(1).toString();
        const bool Wanted = (Message.member() == u"Get" && Second == QStringLiteral("Inhibited")) ||
                            (Message.member() == u"Read" && First == NotificationsNamespace &&
                             Second == ShowBanners) ||
                            (Message.member() == u"GetProperty" && First == NotifydChannel &&
                             Second == DoNotDisturb);
        if (!Wanted) {
            return false;
        }
        ++Questions;
        FConnection = Connection;
        switch (Answer) {
        case TAnswer::Silence:
            return true;
        case TAnswer::Later:
            Kept.append(Message);
            return true;
        case TAnswer::Error:
            Connection.send(
                Message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                         QStringLiteral("no such setting")));
            return true;
        case TAnswer::Value:
            break;
        }
        Reply(Message);
        return true;
    }

    // Answers the oldest question kept with Value.
    void AnswerKept()
    {
        if (!Kept.isEmpty()) {
            Reply(Kept.takeFirst());
        }
    }

private:
    void Reply(const QDBusMessage &Message)
    {
        QVariant Reply = QVariant::fromValue(QDBusVariant(Value));
        if (Message.member() == u"Read") {
            Reply = QVariant::fromValue(QDBusVariant(Reply));
        }
        FConnection.send(Message.createReply(Reply));
    }

    QDBusConnection FConnection{QString()};
};

} // namespace

class TstAttentionWatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void heldFromTheStart_data() { Kinds(); }
    void heldFromTheStart();
    void followsTheServicesSignals_data() { Kinds(); }
    void followsTheServicesSignals();
    void othersAreNotTheService_data() { Kinds(); }
    void othersAreNotTheService();
    void serviceComingAndGoing_data() { Kinds(); }
    void serviceComingAndGoing();
    void failingServiceDoesNotHold_data();
    void failingServiceDoesNotHold();
    void invalidatedPropertyIsAskedAgain();
    void nothingWithoutABus_data() { Kinds(); }
    void nothingWithoutABus();
    void signalsCountWithoutAnAnswer_data() { Kinds(); }
    void signalsCountWithoutAnAnswer();
    void lateAnswerCounts_data() { Kinds(); }
    void lateAnswerCounts();
    void laterQuestionsLeaveTheLastAnswer();
    void oneQuestionAtATimeThroughAStorm();
    void goneWhileAsking_data() { Kinds(); }
    void goneWhileAsking();
    void removedPropertyLetsGo();
    void followsXfcesOwnSettingsDaemon();

private:
    void Kinds();
    QDBusConnection Connect(const QString &Name) { return Bus.Connect(Name); }
    // Puts the service of Kind on the bus with Object, under a connection of its own.
    QDBusConnection StartService(const TKind &Kind, TServiceObject &Object);

    TTestBus Bus;
};

void TstAttentionWatch::initTestCase()
{
    if (!TTestBus::Available()) {
        QSKIP("dbus-daemon is not available");
    }
    QVERIFY(Bus.Start());
}

void TstAttentionWatch::init()
{
    // Whatever a watch has to say about a missing or failing service, it must not.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TstAttentionWatch::cleanup()
{
    Bus.DisconnectAll();
}

void TstAttentionWatch::Kinds()
{
    QTest::addColumn<QString>("Kind");
    QTest::newRow("notification service") << "notifications";
    QTest::newRow("settings portal") << "portal";
    QTest::newRow("Xfce's settings daemon") << "xfconf";
}

QDBusConnection TstAttentionWatch::StartService(const TKind &Kind, TServiceObject &Object)
{
    QDBusConnection Service = Connect(QStringLiteral("service"));
    if (!Service.registerVirtualObject(Kind.Path, &Object) ||
        !Service.registerService(Kind.Service)) {
        qFatal("cannot put the service on the bus");
    }
    return Service;
}

void TstAttentionWatch::heldFromTheStart()
{
    QFETCH(QString, Kind);
    const TKind &K = KindNamed(Kind);
    TServiceObject Object;
    Object.Value = K.HeldValue;
    StartService(K, Object);

    const auto Watch = K.Watch(Connect(QStringLiteral("program")), TestLimits);
    // Held while the question is out, and after the answer.
    QVERIFY(Watch->Held());
    QTRY_COMPARE(Object.Questions, 1);
    QSignalSpy Changed(Watch.get(), &TBusAttentionSource::HeldChanged);
    QTest::qWait(AnswerMs + 100);
    QVERIFY(Watch->Held());
    QCOMPARE(Changed.count(), 0);
}

void TstAttentionWatch::followsTheServicesSignals()
{
    QFETCH(QString, Kind);
    const TKind &K = KindNamed(Kind);
    TServiceObject Object;
    Object.Value = !K.HeldValue;
    QDBusConnection Service = StartService(K, Object);

    const auto Watch = K.Watch(Connect(QStringLiteral("program")), TestLimits);
    QTRY_VERIFY(!Watch->Held());
    QSignalSpy Changed(Watch.get(), &TBusAttentionSource::HeldChanged);

    QVERIFY(Service.send(K.Changed(K.HeldValue)));
    QTRY_VERIFY(Watch->Held());
    QVERIFY(Service.send(K.Changed(!K.HeldValue)));
    QTRY_VERIFY(!Watch->Held());
    QCOMPARE(Changed.count(), 2);
    // The service was asked once: the signals carry the value.
    QCOMPARE(Object.Questions, 1);
}

void TstAttentionWatch::othersAreNotTheService()
{
    QFETCH(QString, Kind);
    const TKind &K = KindNamed(Kind);
    TServiceObject Object;
    Object.Value = !K.HeldValue;
    QDBusConnection Service = StartService(K, Object);
    QDBusConnection Other = Connect(QStringLiteral("other"));
    QDBusConnection Program = Connect(QStringLiteral("program"));

    const auto Watch = K.Watch(Program, TestLimits);
    QTRY_VERIFY(!Watch->Held());
    QVERIFY(Other.send(K.Changed(K.HeldValue)));
    // Calls to the bus, answered in order: once both are back, the signal has reached the
    // watch, or been dropped.
    QVERIFY(Other.interface()->isServiceRegistered(K.Service).value());
    QVERIFY(Program.interface()->isServiceRegistered(K.Service).value());
    for (int I = 0; I < 3; ++I) {
        QCoreApplication::processEvents();
    }
    QVERIFY(!Watch->Held());

    QVERIFY(Service.send(K.Changed(K.HeldValue)));
    QTRY_VERIFY(Watch->Held());
}

void TstAttentionWatch::serviceComingAndGoing()
{
    QFETCH(QString, Kind);
    const TKind &K = KindNamed(Kind);
    const auto Watch = K.Watch(Connect(QStringLiteral("program")), TestLimits);
    // No service: no hold, once the bus said so.
    QTRY_VERIFY(!Watch->Held());

    TServiceObject Object;
    Object.Value = K.HeldValue;
    QDBusConnection Service = StartService(K, Object);
    QTRY_COMPARE(Object.Questions, 1);
    // Past the time of an answer, the service's answer holds.
    QTest::qWait(AnswerMs + 100);
    QVERIFY(Watch->Held());

    // Gone: what it said no longer holds.
    QVERIFY(Service.unregisterService(K.Service));
    QTRY_VERIFY(!Watch->Held());

    // Back, and of another mind.
    Object.Value = !K.HeldValue;
    QVERIFY(Service.registerService(K.Service));
    QTRY_COMPARE(Object.Questions, 2);
    QTRY_VERIFY(!Watch->Held());
}

void TstAttentionWatch::failingServiceDoesNotHold_data()
{
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<int>("Answer");
    QTest::addColumn<QVariant>("Value");
    using TAnswer = TServiceObject::TAnswer;
    for (const char *Kind : {"notifications", "portal", "xfconf"}) {
        QTest::addRow("%s: an error", Kind) << Kind << int(TAnswer::Error) << QVariant();
        QTest::addRow("%s: no answer in time", Kind) << Kind << int(TAnswer::Silence) << QVariant();
        QTest::addRow("%s: no truth value", Kind)
            << Kind << int(TAnswer::Value) << QVariant(QStringLiteral("false"));
        QTest::addRow("%s: a number", Kind) << Kind << int(TAnswer::Value) << QVariant(0);
    }
}

void TstAttentionWatch::failingServiceDoesNotHold()
{
    QFETCH(QString, Kind);
    QFETCH(int, Answer);
    QFETCH(QVariant, Value);
    const TKind &K = KindNamed(Kind);
    TServiceObject Object;
    Object.Answer = static_cast<TServiceObject::TAnswer>(Answer);
    Object.Value = Value;
    StartService(K, Object);

    const auto Watch = K.Watch(Connect(QStringLiteral("program")), TestLimits);
    QVERIFY(Watch->Held());
    QTRY_VERIFY_WITH_TIMEOUT(!Watch->Held(), AnswerMs + 2000);
    QCOMPARE(Object.Questions, 1);
}

void TstAttentionWatch::invalidatedPropertyIsAskedAgain()
{
    TServiceObject Object;
    Object.Value = false;
    QDBusConnection Service = StartService(Notifications, Object);
    const auto Watch = Notifications.Watch(Connect(QStringLiteral("program")), TestLimits);
    QTRY_VERIFY(!Watch->Held());

    // A service may say only that the property changed, not to what.
    Object.Value = true;
    QVERIFY(Service.send(Invalidated()));
    QTRY_COMPARE(Object.Questions, 2);
    QTRY_VERIFY(Watch->Held());
}

void TstAttentionWatch::nothingWithoutABus()
{
    QFETCH(QString, Kind);
    const QDBusConnection None = Bus.Missing();
    QVERIFY(!None.isConnected());
    const auto Watch = KindNamed(Kind).Watch(None, TestLimits);
    QSignalSpy Changed(Watch.get(), &TBusAttentionSource::HeldChanged);
    QCoreApplication::processEvents();
    QVERIFY(!Watch->Held());
    QCOMPARE(Changed.count(), 0);
}

void TstAttentionWatch::signalsCountWithoutAnAnswer()
{
    QFETCH(QString, Kind);
    const TKind &K = KindNamed(Kind);
    TServiceObject Object;
    Object.Answer = TServiceObject::TAnswer::Silence;
    QDBusConnection Service = StartService(K, Object);

    // The first question is never answered: the bus names the service's owner all the same,
    // and what the service signals counts at once.
    const auto Watch = K.Watch(Connect(QStringLiteral("program")), {60000, 60000});
    QVERIFY(Watch->Held());
    QTRY_COMPARE(Object.Questions, 1);
    QVERIFY(Service.send(K.Changed(!K.HeldValue)));
    QTRY_VERIFY(!Watch->Held());
    QVERIFY(Service.send(K.Changed(K.HeldValue)));
    QTRY_VERIFY(Watch->Held());
    QVERIFY(Service.send(K.Changed(!K.HeldValue)));
    QTRY_VERIFY(!Watch->Held());
    QCOMPARE(Object.Questions, 1);
}

void TstAttentionWatch::lateAnswerCounts()
{
    QFETCH(QString, Kind);
    const TKind &K = KindNamed(Kind);
    TServiceObject Object;
    Object.Answer = TServiceObject::TAnswer::Later;
    Object.Value = K.HeldValue;
    StartService(K, Object);

    // The first question holds for a short while only; its answer counts whenever it comes,
    // before the question is given up.
    const auto Watch = K.Watch(Connect(QStringLiteral("program")), {300, GiveUpMs});
    QVERIFY(Watch->Held());
    QTRY_COMPARE(Object.Kept.size(), 1);
    QTRY_VERIFY(!Watch->Held());
    QVERIFY(Watch->Asking());
    Object.AnswerKept();
    QTRY_VERIFY(Watch->Held());
    QVERIFY(!Watch->Asking());
    QCOMPARE(Object.Questions, 1);
}

void TstAttentionWatch::laterQuestionsLeaveTheLastAnswer()
{
    TServiceObject Object;
    Object.Value = true;
    QDBusConnection Service = StartService(Notifications, Object);
    const auto Watch = Notifications.Watch(Connect(QStringLiteral("program")), {AnswerMs, 1500});
    QTRY_VERIFY(Watch->Held() && !Watch->Asking());
    QSignalSpy Changed(Watch.get(), &TBusAttentionSource::HeldChanged);

    // Asked again, the service keeps silent: its last answer stands while the question is
    // out, and a question given up is no answer, which holds nothing.
    Object.Answer = TServiceObject::TAnswer::Silence;
    QVERIFY(Service.send(Invalidated()));
    QTRY_COMPARE(Object.Questions, 2);
    QVERIFY(Watch->Asking());
    QVERIFY(Watch->Held());
    QTRY_VERIFY(!Watch->Asking());
    QVERIFY(!Watch->Held());
    QCOMPARE(Changed.count(), 1);

    // Once that question is given up, the next signal asks again.
    Object.Answer = TServiceObject::TAnswer::Value;
    QVERIFY(Service.send(Invalidated()));
    QTRY_VERIFY(Watch->Held());
    QCOMPARE(Object.Questions, 3);
}

void TstAttentionWatch::oneQuestionAtATimeThroughAStorm()
{
    TServiceObject Object;
    Object.Value = false;
    QDBusConnection Service = StartService(Notifications, Object);
    const auto Watch = Notifications.Watch(Connect(QStringLiteral("program")), TestLimits);
    QTRY_VERIFY(!Watch->Held() && !Watch->Asking());
    QSignalSpy Changed(Watch.get(), &TBusAttentionSource::HeldChanged);

    // The service answers once, then says thousands of times that Inhibited changed and
    // answers no more: one question is out, and the last answer stands.
    Object.Answer = TServiceObject::TAnswer::Later;
    constexpr int Storm = 2000;
    for (int I = 0; I < Storm; ++I) {
        QVERIFY(Service.send(Invalidated()));
    }
    // Signals arrive in order: once this one is in, so is the storm.
    QVERIFY(Service.send(Notifications.Changed(false)));
    QTRY_COMPARE(Object.Questions, 2);
    QCOMPARE(Object.Kept.size(), 1);
    QVERIFY(Watch->Asking());
    QVERIFY(!Watch->Held());
    QCOMPARE(Changed.count(), 0);

    // Its answer is older than the value signalled since; the invalidations that came while
    // it was out bring one more question.
    Object.Value = true;
    Object.AnswerKept();
    QTRY_COMPARE(Object.Questions, 3);
    QCOMPARE(Object.Kept.size(), 1);
    QVERIFY(!Watch->Held());
    Object.AnswerKept();
    QTRY_VERIFY(Watch->Held());
    QVERIFY(!Watch->Asking());
    QCOMPARE(Object.Questions, 3);
}

void TstAttentionWatch::goneWhileAsking()
{
    QFETCH(QString, Kind);
    const TKind &K = KindNamed(Kind);
    TServiceObject Object;
    Object.Answer = TServiceObject::TAnswer::Later;
    Object.Value = K.HeldValue;
    QDBusConnection Service = StartService(K, Object);
    const auto Watch = K.Watch(Connect(QStringLiteral("program")), TestLimits);
    QTRY_COMPARE(Object.Kept.size(), 1);
    QVERIFY(Watch->Held());

    // The service goes while the first question is out: nothing holds, and its answer
    // after that is of a service that is gone.
    QVERIFY(Service.unregisterService(K.Service));
    QTRY_VERIFY(!Watch->Held());
    Object.AnswerKept();
    QTRY_VERIFY(!Watch->Asking());
    QVERIFY(!Watch->Held());

    // Back: asked again, and its answer counts.
    Object.Answer = TServiceObject::TAnswer::Value;
    QVERIFY(Service.registerService(K.Service));
    QTRY_COMPARE(Object.Questions, 2);
    QTRY_VERIFY(Watch->Held());
}

void TstAttentionWatch::removedPropertyLetsGo()
{
    TServiceObject Object;
    Object.Value = true;
    QDBusConnection Service = StartService(Xfconf, Object);
    const auto Watch = Xfconf.Watch(Connect(QStringLiteral("program")), TestLimits);
    QTRY_VERIFY(Watch->Held() && !Watch->Asking());

    // The switch taken out of the settings is the daemon's default again: off. Another
    // property of the channel says nothing.
    QDBusMessage Other =
        QDBusMessage::createSignal(Xfconf.Path, XfconfInterface, QStringLiteral("PropertyRemoved"));
    Other << NotifydChannel << QStringLiteral("/theme");
    QVERIFY(Service.send(Other));
    QDBusMessage Removed =
        QDBusMessage::createSignal(Xfconf.Path, XfconfInterface, QStringLiteral("PropertyRemoved"));
    Removed << NotifydChannel << DoNotDisturb;
    QVERIFY(Service.send(Removed));
    QTRY_VERIFY(!Watch->Held());
    QCOMPARE(Object.Questions, 1);
}

namespace {

// Xfce's settings daemon, which Debian keeps out of PATH, and its command-line tool.
const QString Xfconfd = QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd");

// The settings daemon of Xfce on the test's bus, its settings in a folder of the test's own.
class TXfconfDaemon
{
public:
    TXfconfDaemon(const QString &BusAddress, const QString &Folder)
    {
        FEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), BusAddress);
        FEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder);
    }
    ~TXfconfDaemon() { Stop(); }
    TXfconfDaemon(const TXfconfDaemon &) = delete;
    TXfconfDaemon &operator=(const TXfconfDaemon &) = delete;

    bool Start(QDBusConnection &Bus)
    {
        FDaemon.setProcessEnvironment(FEnvironment);
        FDaemon.start(Xfconfd, {});
        const QDeadlineTimer Deadline(10000);
        while (FDaemon.waitForStarted(0) &&
               !Bus.interface()->isServiceRegistered(Xfconf.Service).value()) {
            if (Deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(20);
        }
        return FDaemon.state() == QProcess::Running;
    }
    void Stop()
    {
        FDaemon.terminate();
        FDaemon.waitForFinished(10000);
    }
    // xfconf-query on the notification daemon's switch, with Arguments after it.
    bool Query(const QStringList &Arguments)
    {
        QProcess Tool;
        Tool.setProcessEnvironment(FEnvironment);
        Tool.start(QStringLiteral("xfconf-query"), QStringList{QStringLiteral("-c"), NotifydChannel,
                                                               QStringLiteral("-p"), DoNotDisturb} +
                                                       Arguments);
        return Tool.waitForFinished(10000) && Tool.exitStatus() == QProcess::NormalExit &&
               Tool.exitCode() == 0;
    }

private:
    QProcessEnvironment FEnvironment = QProcessEnvironment::systemEnvironment();
    QProcess FDaemon;
};

} // namespace

void TstAttentionWatch::followsXfcesOwnSettingsDaemon()
{
    if (!QFile::exists(Xfconfd) ||
        QStandardPaths::findExecutable(QStringLiteral("xfconf-query")).isEmpty()) {
        QSKIP("Xfce's settings daemon is not installed");
    }
    QTemporaryDir Folder;
    QVERIFY(Folder.isValid());
    QDBusConnection Test = Connect(QStringLiteral("test"));
    TXfconfDaemon Daemon(Bus.Address(), Folder.path());
    QVERIFY(Daemon.Start(Test));
    const auto Watch = Xfconf.Watch(Connect(QStringLiteral("program")), TestLimits);
    // The switch is not in the settings yet: off.
    QTRY_VERIFY(!Watch->Held() && !Watch->Asking());

    QVERIFY(Daemon.Query({QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("bool"),
                          QStringLiteral("-s"), QStringLiteral("true")}));
    QTRY_VERIFY(Watch->Held());
    QVERIFY(Daemon.Query({QStringLiteral("-s"), QStringLiteral("false")}));
    QTRY_VERIFY(!Watch->Held());
    QVERIFY(Daemon.Query({QStringLiteral("-s"), QStringLiteral("true")}));
    QTRY_VERIFY(Watch->Held());
    QVERIFY(Daemon.Query({QStringLiteral("-r")}));
    QTRY_VERIFY(!Watch->Held());

    // The daemon ends and comes back with the switch on, which it kept in its files.
    QVERIFY(Daemon.Query({QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("bool"),
                          QStringLiteral("-s"), QStringLiteral("true")}));
    QTRY_VERIFY(Watch->Held());
    Daemon.Stop();
    QTRY_VERIFY(!Watch->Held());
    QVERIFY(Daemon.Start(Test));
    QTRY_VERIFY(Watch->Held());
}

QTEST_GUILESS_MAIN(TstAttentionWatch)
#include "tst_attentionwatch.moc"
