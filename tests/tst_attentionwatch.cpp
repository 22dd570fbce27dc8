// The watches of the desktop's do-not-disturb on a bus of the test's own: the notification
// service's property Inhibited and the settings portal's show-banners, with the test in the
// services' place. Each case runs for both services.

#include "desktop/AttentionWatch.h"
#include "tests/support/TestBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString NotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsNamespace = QStringLiteral("org.gnome.desktop.notifications");
const QString ShowBanners = QStringLiteral("show-banners");

// How long the watches wait for an answer in these tests.
constexpr int AnswerMs = 1000;

// One of the two services, as the watch sees it.
struct TKind
{
    QString Service;
    QString Path;
    // The value of the setting that holds, and the one that does not.
    bool HeldValue;
    std::unique_ptr<TBusAttentionSource> (*Watch)(const QDBusConnection &Bus);
    // The service's signal that the value changed.
    QDBusMessage (*Changed)(const QVariant &Value);
};

const TKind Notifications{QStringLiteral("org.freedesktop.Notifications"),
                          QStringLiteral("/org/freedesktop/Notifications"), true,
                          [](const QDBusConnection &Bus) -> std::unique_ptr<TBusAttentionSource> {
                              return std::make_unique<TInhibitedWatch>(Bus, nullptr, AnswerMs);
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
    [](const QDBusConnection &Bus) -> std::unique_ptr<TBusAttentionSource> {
        return std::make_unique<TBannersWatch>(Bus, nullptr, AnswerMs);
    },
    [](const QVariant &Value) {
        QDBusMessage Signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        Signal << NotificationsNamespace << ShowBanners << QVariant::fromValue(QDBusVariant(Value));
        return Signal;
    }};

const TKind &KindNamed(const QString &Name)
{
    return Name == u"portal" ? Portal : Notifications;
}

// The service's object: answers the watch's question (Properties.Get of Inhibited, or the
// portal's Read, which wraps its value in one more variant) as the test says.
class TServiceObject : public QDBusVirtualObject
{
public:
    enum class TAnswer
    {
        Value,
        Error,
        Silence
    };
    TAnswer Answer = TAnswer::Value;
    QVariant Value;
    int Questions = 0;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &Message, const QDBusConnection &Connection) override
    {
        const bool Wanted =
            (Message.member() == u"Get" &&
             Message.arguments().value(1).toString() == QStringLiteral("Inhibited")) ||
            (Message.member() == u"Read" &&
             Message.arguments().value(0).toString() == NotificationsNamespace &&
             Message.arguments().value(1).toString() == ShowBanners);
        if (!Wanted) {
            return false;
        }
        ++Questions;
        switch (Answer) {
        case TAnswer::Silence:
            return true;
        case TAnswer::Error:
            Connection.send(
                Message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                         QStringLiteral("no such setting")));
            return true;
        case TAnswer::Value:
            break;
        }
        QVariant Reply = QVariant::fromValue(QDBusVariant(Value));
        if (Message.member() == u"Read") {
            Reply = QVariant::fromValue(QDBusVariant(Reply));
        }
        Connection.send(Message.createReply(Reply));
        return true;
    }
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

    const auto Watch = K.Watch(Connect(QStringLiteral("program")));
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

    const auto Watch = K.Watch(Connect(QStringLiteral("program")));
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

    const auto Watch = K.Watch(Program);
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
    const auto Watch = K.Watch(Connect(QStringLiteral("program")));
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
    for (const char *Kind : {"notifications", "portal"}) {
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

    const auto Watch = K.Watch(Connect(QStringLiteral("program")));
    QVERIFY(Watch->Held());
    QTRY_VERIFY_WITH_TIMEOUT(!Watch->Held(), AnswerMs + 2000);
    QCOMPARE(Object.Questions, 1);
}

void TstAttentionWatch::invalidatedPropertyIsAskedAgain()
{
    TServiceObject Object;
    Object.Value = false;
    QDBusConnection Service = StartService(Notifications, Object);
    const auto Watch = Notifications.Watch(Connect(QStringLiteral("program")));
    QTRY_VERIFY(!Watch->Held());

    // A service may say only that the property changed, not to what.
    Object.Value = true;
    QDBusMessage Signal = QDBusMessage::createSignal(
        Notifications.Path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    Signal << NotificationsInterface << QVariantMap() << QStringList{QStringLiteral("Inhibited")};
    QVERIFY(Service.send(Signal));
    QTRY_COMPARE(Object.Questions, 2);
    QTRY_VERIFY(Watch->Held());
}

void TstAttentionWatch::nothingWithoutABus()
{
    QFETCH(QString, Kind);
    const QDBusConnection None = Bus.Missing();
    QVERIFY(!None.isConnected());
    const auto Watch = KindNamed(Kind).Watch(None);
    QSignalSpy Changed(Watch.get(), &TBusAttentionSource::HeldChanged);
    QCoreApplication::processEvents();
    QVERIFY(!Watch->Held());
    QCOMPARE(Changed.count(), 0);
}

QTEST_GUILESS_MAIN(TstAttentionWatch)
#include "tst_attentionwatch.moc"
