// The tray icon on a tray of the StatusNotifierItem kind: the program's own item and its menu
// as a tray host on a bus of the test's own reads and drives them, its registration with the
// host's watcher, the choice of the way the icon shows as trays come, and the program's tray
// icon on such a tray; and the clicks on Qt's icon for an XEmbed tray.

#include "AppHarness.h"

#include "desktop/DBusMenu.h"
#include "desktop/DesktopTrayIcon.h"
#include "desktop/StatusNotifierItem.h"
#include "desktop/SystemTrayIcon.h"
#include "desktop/TrayBusTypes.h"
#include "desktop/TrayHostWatch.h"
#include "tests/support/BusStandIn.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestBus.h"
#include "window/TrayArtwork.h"

#include <QDBusObjectPath>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <optional>

namespace {

// These spellings are matched as text. Property compares its Interface argument with MenuInterface
// to decide which of the item's two objects to ask, so a query about the menu has to pass exactly
// that name.
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString Name = QStringLiteral("Информер новых проектов Tarvolink");

// The signals an object sends on the bus, as a host receives them.
class TSignalLog : public QObject
{
    Q_OBJECT
public:
    // Follows the signals Names of Interface at Path from Sender.
    TSignalLog(const QDBusConnection &Bus, const QString &Sender, const QString &Path,
               const QString &Interface, const QStringList &Names)
    {
        // connect() is not const, hence the copy of Bus; copies of a QDBusConnection stand for the
        // same connection. The result is not looked at, so a subscription that fails shows up
        // later as signals that do not come.
        for (const QString &Signal : Names) {
            QDBusConnection(Bus).connect(Sender, Path, Interface, Signal, this,
                                         SLOT(Received(QDBusMessage)));
        }
    }

    // Kept in the order of arrival, which the tests rely on when they read the first or the second
    // entry.
    QList<QDBusMessage> Signals;

    int Count(const QString &Signal) const
    {
        // Only the member name is compared. The cast makes the count an int, the type QTRY_COMPARE
        // needs to match a plain literal such as 1.
        return static_cast<int>(
            std::count_if(Signals.cbegin(), Signals.cend(), [&Signal](const QDBusMessage &Message) {
                return Message.member() == Signal;
            }));
    }

public Q_SLOTS:
    // Runs from the test thread's event loop, so a signal is seen only once the test lets that
    // loop run, as QTRY_COMPARE, QTest::qWait and Ask do.
    void Received(const QDBusMessage &Signal) { Signals.append(Signal); }
};

// The picture of an IconPixmap entry, read back from its bytes.
QImage ImageOf(const TBusPixmap &Pixmap)
{
    // Bytes must hold Width * Height * 4 bytes: the loops take the size from the two sides and do
    // not look at the array's length.
    QImage Image(Pixmap.Width, Pixmap.Height, QImage::Format_ARGB32);
    const auto *In = reinterpret_cast<const uchar *>(Pixmap.Bytes.constData());
    for (int Y = 0; Y < Pixmap.Height; ++Y) {
        auto *Line = reinterpret_cast<QRgb *>(Image.scanLine(Y));
        for (int X = 0; X < Pixmap.Width; ++X, In += 4) {
            // The four bytes are alpha, red, green, blue. Read as a big-endian number they make a
            // QRgb on a machine of either byte order: ff 12 34 56 becomes 0xff123456, opaque with
            // red 0x12.
            Line[X] = qFromBigEndian<quint32>(In);
        }
    }
    return Image;
}

// The labels of a menu layout's items in order, a separator as "-".
QStringList Labels(const TMenuLayout &Layout)
{
    // Looks at the direct children only. An item that has neither the separator type nor a label
    // gives an empty string, so it still takes its place in the compared list.
    QStringList All;
    for (const TMenuLayout &Child : Layout.Children) {
        All.append(Child.Properties.value(QStringLiteral("type")).toString() == u"separator"
                       ? QStringLiteral("-")
                       : Child.Properties.value(QStringLiteral("label")).toString());
    }
    return All;
}

// The program's menu in its order.
const QStringList ProgramMenu{"Показать проекты",
                              "Удалить просмотренные проекты",
                              "Обновить данные",
                              "Настройки",
                              "-",
                              "О программе...",
                              "-",
                              "Выйти из программы"};

} // namespace

class TTrayItemTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void properties_data();
    void properties();
    void toolTipTitleAndDescription();
    void iconPicturesInNetworkByteOrder();
    void hostCalls();
    void introspection();
    void signalsOnlyOnChange();
    void registersByNameAndAgainWithEachWatcher();
    void hiddenLeavesTheTray();
    void menuLabels_data();
    void menuLabels();
    void menuMethods();
    void menuChanges();
    void choiceFollowsTheTrays();
    void programOnTheTray();
    void firstStartMessageWhenATrayComes_data();
    void firstStartMessageWhenATrayComes();
    void xembedClicks_data();
    void xembedClicks();

private:
    // Puts the watcher stand-in on the bus under a connection of its own.
    QDBusConnection StartWatcher();
    // An item on a connection of its own.
    std::unique_ptr<TStatusNotifierItem> MakeItem();
    // Shows Item and waits until the watcher has it.
    void ShowOnTray(TStatusNotifierItem &Item);
    // A host's call to Service; the reply.
    QDBusMessage Ask(const QString &Service, const QString &Path, const QString &Interface,
                     const QString &Method, const QVariantList &Arguments = {});
    // A property of Item as the host reads it, still in its D-Bus form for structures.
    QVariant Property(const TStatusNotifierItem &Item, const QString &Interface,
                      const QString &Name);
    // The whole menu of Service from the root down, or a layout with the id -1 if the reply is not
    // the expected pair; the real root has the id 0, so the two cannot be mixed up.
    TMenuLayout Layout(const QString &Service);

    TTestBus Bus;
    // One object for all the tests, registered anew on each test's watcher connection, so its
    // records outlast a test unless init clears them.
    TStandIn Watcher;
    // Optional because a QDBusConnection cannot be made without a name; it has a value only from
    // init to cleanup, and Ask must not be called outside that span.
    std::optional<QDBusConnection> Host;
};

void TTrayItemTest::initTestCase()
{
    // Skipping here skips the whole test class, as Qt Test runs no test function after a skipped
    // initTestCase.
    if (!TTestBus::Available()) {
        QSKIP("dbus-daemon is not available");
    }
    QVERIFY(Bus.Start());
    // Qt can put structures such as TMenuLayout on the bus, or read them from it, only after their
    // types are registered, so this comes before the first test.
    RegisterTrayBusTypes();
}

void TTrayItemTest::init()
{
    // Several tests compare the whole list of registrations, for example with a list of exactly
    // one service; an entry left by the test before would fail them.
    Watcher.Registered.clear();
    Watcher.RegisteredBy.clear();
    Watcher.Notified.clear();
    Host = Bus.Connect(QStringLiteral("host"));
}

void TTrayItemTest::cleanup()
{
    // The test's own items are gone by now, since its locals end before cleanup runs. The host's
    // handle is let go before the bus drops the connections.
    Host.reset();
    Bus.DisconnectAll();
}

QDBusConnection TTrayItemTest::StartWatcher()
{
    // The object goes on the bus before the name is claimed. An item may call as soon as it sees
    // the name appear, and in the other order that call could find no object at the path. Callers
    // that want to play a restart keep the returned connection to give up and reclaim the name;
    // the others drop it, and the watcher stays.
    QDBusConnection Connection = Bus.Connect(QStringLiteral("watcher"));
    if (!Connection.registerVirtualObject(WatcherPath, &Watcher) ||
        !Connection.registerService(WatcherService)) {
        // QVERIFY returns without a value, so it cannot be used in a function that returns a
        // connection; qFatal ends the whole run instead.
        qFatal("cannot put the watcher on the bus");
    }
    return Connection;
}

std::unique_ptr<TStatusNotifierItem> TTrayItemTest::MakeItem()
{
    // The id and the title given here are the values the "Id" and "Title" rows of properties_data
    // expect, so they change together.
    return std::make_unique<TStatusNotifierItem>(
        Bus.Connect(QStringLiteral("item")), QStringLiteral("tarvolink-notify"), Name,
        QStringLiteral("Tarvolink-notify"), QStringLiteral("example.tarvolink_notify.notifier"));
}

void TTrayItemTest::ShowOnTray(TStatusNotifierItem &Item)
{
    Item.Show();
    // Show only starts the registration; the item is on the tray once the watcher has answered. If
    // the wait fails, the macro returns from this helper and not from the test, which is why the
    // callers check OnTray() again before they go on.
    QTRY_VERIFY_WITH_TIMEOUT(Item.OnTray(), 5000);
}

// An error or a timeout after five seconds comes back as a message of the error type and not as a
// test failure, so a test can check for an expected error. As events are handled during the wait,
// other queued work of the program may run before this returns.
QDBusMessage TTrayItemTest::Ask(const QString &Service, const QString &Path,
                                const QString &Interface, const QString &Method,
                                const QVariantList &Arguments)
{
    QDBusMessage Call = QDBusMessage::createMethodCall(Service, Path, Interface, Method);
    Call.setArguments(Arguments);
    // The item answers from this thread's event loop, which runs while the call waits.
    return Host->call(Call, QDBus::BlockWithGui, 5000);
}

QVariant TTrayItemTest::Property(const TStatusNotifierItem &Item, const QString &Interface,
                                 const QString &Name)
{
    // The item and its menu are two objects under one service name, each answering for its own
    // interface.
    const QDBusMessage Reply = Ask(Item.Service(),
                                   Interface == MenuInterface ? TStatusNotifierItem::MenuPath()
                                                              : TStatusNotifierItem::Path(),
                                   Properties, QStringLiteral("Get"), {Interface, Name});
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty()) {
        // An invalid QVariant, so a failed read does not pass for an empty string or a zero.
        return {};
    }
    // Get wraps its answer in a D-Bus variant, and one layer is taken off here. A simple value is
    // then ready to compare; a structure is still a QDBusArgument, and the caller reads it with
    // qdbus_cast.
    return Reply.arguments().first().value<QDBusVariant>().variant();
}

TMenuLayout TTrayItemTest::Layout(const QString &Service)
{
    // From item 0, the root, to all depths (-1), with all properties, as the empty list asks. The
    // reply holds the revision first and the layout second.
    const QDBusMessage Reply = Ask(Service, TStatusNotifierItem::MenuPath(), MenuInterface,
                                   QStringLiteral("GetLayout"), {0, -1, QStringList()});
    return Reply.arguments().size() == 2 ? qdbus_cast<TMenuLayout>(Reply.arguments().at(1))
                                         : TMenuLayout{-1, {}, {}};
}

void TTrayItemTest::properties_data()
{
    QTest::addColumn<QString>("Interface");
    QTest::addColumn<QString>("Member");
    // A QVariant, since one column has to hold strings, numbers, a flag, an object path and a
    // list.
    QTest::addColumn<QVariant>("Value");
    const auto Row = [](const QString &Interface, const char *Member, const QVariant &Value) {
        QTest::newRow(Member) << Interface << QString::fromLatin1(Member) << Value;
    };
    Row(ItemInterface, "Category", QStringLiteral("ApplicationStatus"));
    Row(ItemInterface, "Id", QStringLiteral("tarvolink-notify"));
    Row(ItemInterface, "Title", Name);
    Row(ItemInterface, "Status", QStringLiteral("Active"));
    Row(ItemInterface, "WindowId", 0);
    // The names stay empty because the picture travels as IconPixmap; hosts prefer a theme name
    // when there is one.
    Row(ItemInterface, "IconName", QString());
    Row(ItemInterface, "OverlayIconName", QString());
    Row(ItemInterface, "AttentionIconName", QString());
    Row(ItemInterface, "AttentionMovieName", QString());
    // With false a host sends the main click to Activate; with true it may open the menu instead,
    // and the click that shows the pop-up would not come.
    Row(ItemInterface, "ItemIsMenu", false);
    // The path is written out here, while the other menu tests go through MenuPath(), so this row
    // is the one that notices when the path a host reads changes.
    Row(ItemInterface, "Menu", QVariant::fromValue(QDBusObjectPath("/MenuBar")));
    Row(MenuInterface, "Version", 3u);
    Row(MenuInterface, "TextDirection", QStringLiteral("ltr"));
    Row(MenuInterface, "Status", QStringLiteral("normal"));
    Row(MenuInterface, "IconThemePath", QStringList());
}

void TTrayItemTest::properties()
{
    QFETCH(QString, Interface);
    QFETCH(QString, Member);
    QFETCH(QVariant, Value);
    StartWatcher();
    const auto Item = MakeItem();
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    QCOMPARE(Property(*Item, Interface, Member), Value);
}

void TTrayItemTest::toolTipTitleAndDescription()
{
    StartWatcher();
    const auto Item = MakeItem();
    // Set before the item is shown: the text has to be kept and be there for the host's first
    // read.
    Item->SetToolTip(
        {Name, {QStringLiteral("Обновлено в 09:05"), QStringLiteral("Новых проектов: 2")}});
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    // Asks over the bus anew at each call, so it returns what a host would get at that moment and
    // not a copy kept by the test.
    const auto Read = [&] {
        return qdbus_cast<TBusToolTip>(Property(*Item, ItemInterface, QStringLiteral("ToolTip")));
    };
    TBusToolTip ToolTip = Read();
    QCOMPARE(ToolTip.Title, Name);
    QCOMPARE(ToolTip.Description, QStringLiteral("Обновлено в 09:05\nНовых проектов: 2"));
    // The tooltip brings no picture of its own, neither by name nor as pixels.
    QCOMPARE(ToolTip.IconName, QString());
    QVERIFY(ToolTip.Pixmaps.isEmpty());

    // Hosts may take the description for mark-up.
    Item->SetToolTip({Name, {QStringLiteral("<b>A & B</b>")}});
    // Each special character is replaced once. Were "<" turned into "&lt;" before the ampersands
    // are handled, the result would be "&amp;lt;" and a host would show the entity as text.
    QCOMPARE(Read().Description, QStringLiteral("&lt;b&gt;A &amp; B&lt;/b&gt;"));
    // With nothing to tell, the title alone.
    Item->SetToolTip({Name, {}});
    ToolTip = Read();
    QCOMPARE(ToolTip.Title, Name);
    QCOMPARE(ToolTip.Description, QString());
}

void TTrayItemTest::iconPicturesInNetworkByteOrder()
{
    StartWatcher();
    const auto Item = MakeItem();
    // One colour with distinct bytes, and a transparent first row, at each side.
    QIcon Plain;
    // The icon holds a picture for each side the item sends, so nothing has to be scaled and the
    // bytes can be compared exactly.
    for (const int Side : TStatusNotifierItem::PixmapSides) {
        QImage Image(Side, Side, QImage::Format_ARGB32);
        // Four different bytes make a swapped order visible: in network order the pixel is ff 12
        // 34 56, while a little-endian copy of the number would be 56 34 12 ff. Full and zero
        // alpha also come through premultiplied formats without rounding.
        Image.fill(qRgba(0x12, 0x34, 0x56, 0xff));
        for (int X = 0; X < Side; ++X) {
            Image.setPixel(X, 0, qRgba(0, 0, 0, 0));
        }
        Plain.addPixmap(QPixmap::fromImage(Image));
    }
    Item->SetIcon(Plain);
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    auto Pixmaps = qdbus_cast<TBusPixmaps>(Property(*Item, ItemInterface, "IconPixmap"));
    QCOMPARE(Pixmaps.size(), 6);
    QList<int> Sides;
    for (const TBusPixmap &Pixmap : std::as_const(Pixmaps)) {
        Sides.append(Pixmap.Width);
        QCOMPARE(Pixmap.Height, Pixmap.Width);
        // Rows follow each other without padding: a side of 16 gives 16 * 16 * 4 = 1024 bytes.
        QCOMPARE(Pixmap.Bytes.size(), Pixmap.Width * Pixmap.Height * 4);
        // Alpha, red, green, blue: the first row transparent, the last pixel the colour.
        QCOMPARE(Pixmap.Bytes.left(4), QByteArray::fromHex("00000000"));
        QCOMPARE(Pixmap.Bytes.right(4), QByteArray::fromHex("ff123456"));
    }
    QCOMPARE(Sides, (QList<int>{16, 22, 24, 32, 48, 64}));

    // The program's icon with its badge, drawn at each side, not scaled from one picture.
    Item->SetIcon(TrayIcon(7, true));
    Pixmaps = qdbus_cast<TBusPixmaps>(Property(*Item, ItemInterface, "IconPixmap"));
    QCOMPARE(Pixmaps.size(), 6);
    for (const TBusPixmap &Pixmap : std::as_const(Pixmaps)) {
        // Both sides have to be in the same format, since QImage does not count pictures of
        // different formats as equal; ImageOf gives ARGB32.
        QCOMPARE(ImageOf(Pixmap),
                 TrayIconImage(7, true, Pixmap.Width).convertToFormat(QImage::Format_ARGB32));
    }
}

void TTrayItemTest::hostCalls()
{
    StartWatcher();
    const auto Item = MakeItem();
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    QSignalSpy Clicks(Item.get(), &TTrayIcon::Activated);
    QSignalSpy Menus(Item.get(), &TTrayIcon::ContextMenuRequested);
    // Only the type of the reply is kept: what matters is that the host gets an answer, while the
    // effect is read from the two spies.
    const auto Call = [&](const char *Method, const QVariantList &Arguments) {
        return Ask(Item->Service(), TStatusNotifierItem::Path(), ItemInterface,
                   QString::fromLatin1(Method), Arguments)
            .type();
    };
    // The click comes after the answer, not inside the call.
    QCOMPARE(Call("Activate", {10, 20}), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(Clicks.size(), 1);
    // The middle button and the wheel do nothing.
    QCOMPARE(Call("SecondaryActivate", {10, 20}), QDBusMessage::ReplyMessage);
    QCOMPARE(Call("Scroll", {120, QStringLiteral("vertical")}), QDBusMessage::ReplyMessage);
    QCOMPARE(Call("ContextMenu", {30, 40}), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(Menus.size(), 1);
    // The two coordinates differ, so swapping them would be noticed.
    QCOMPARE(Menus.first().first().toPoint(), QPoint(30, 40));
    // Compared again at the end. The waits since SecondaryActivate and Scroll have run the event
    // loop, so a click queued by either would have been counted by now.
    QCOMPARE(Clicks.size(), 1);
}

void TTrayItemTest::introspection()
{
    StartWatcher();
    const auto Item = MakeItem();
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    // A failed call gives an empty string here, and the first part looked for then fails.
    const auto Xml = [&](const QString &Path) {
        return Ask(Item->Service(), Path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                   QStringLiteral("Introspect"))
            .arguments()
            .value(0)
            .toString();
    };
    const QString ItemXml = Xml(TStatusNotifierItem::Path());
    // The parts are compared as plain text, so the order of attributes and the spacing matter too.
    // The tooltip's type reads as icon name, list of pictures (width, height, bytes), title and
    // description.
    for (const char *Part : {"<interface name=\"org.kde.StatusNotifierItem\">",
                             "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>",
                             "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>",
                             "<property name=\"Menu\" type=\"o\" access=\"read\"/>",
                             "<method name=\"Activate\">", "<signal name=\"NewToolTip\"/>",
                             "<interface name=\"org.freedesktop.DBus.Properties\">"}) {
        QVERIFY2(ItemXml.contains(QLatin1String(Part)), Part);
    }
    const QString MenuXml = Xml(TStatusNotifierItem::MenuPath());
    for (const char *Part : {"<interface name=\"com.canonical.dbusmenu\">",
                             "<arg name=\"layout\" type=\"(ia{sv}av)\" direction=\"out\"/>",
                             "<signal name=\"LayoutUpdated\">"}) {
        QVERIFY2(MenuXml.contains(QLatin1String(Part)), Part);
    }
}

void TTrayItemTest::signalsOnlyOnChange()
{
    StartWatcher();
    const auto Item = MakeItem();
    // Icon and tooltip get their first values before the log starts to listen, so only later
    // changes are counted.
    Item->SetIcon(TrayIcon(1, false));
    Item->SetToolTip({Name, {QStringLiteral("Обновлено в 09:05")}});
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    TSignalLog Log(*Host, Item->Service(), TStatusNotifierItem::Path(), ItemInterface,
                   {"NewIcon", "NewToolTip", "NewTitle", "NewStatus"});

    // The same again, drawn afresh: nothing to tell.
    Item->SetIcon(TrayIcon(1, false));
    Item->SetToolTip({Name, {QStringLiteral("Обновлено в 09:05")}});
    Item->Show();
    Item->SetIcon(TrayIcon(2, false));
    Item->SetToolTip({Name, {QStringLiteral("Обновлено в 09:10")}});
    Item->SetToolTip({Name, {QStringLiteral("Обновлено в 09:10")}});
    // The tooltip is set three times after the log starts: once to the text it has, once to a new
    // one and once to that new one again. Only the middle call may send a signal.
    QTRY_COMPARE(Log.Count(QStringLiteral("NewToolTip")), 1);
    QTRY_COMPARE(Log.Count(QStringLiteral("NewIcon")), 1);
    // A signal that should not come cannot be waited for, so the test gives a surplus one time to
    // arrive and then compares the total.
    QTest::qWait(200);
    // One NewIcon and one NewToolTip, in the order of the calls. A NewStatus caused by the second
    // Show would make it three.
    QCOMPARE(Log.Signals.size(), 2);
    QCOMPARE(Log.Signals.at(0).member(), QStringLiteral("NewIcon"));
}

void TTrayItemTest::registersByNameAndAgainWithEachWatcher()
{
    QDBusConnection WatcherBus = StartWatcher();
    const auto Item = MakeItem();
    // Made before the item is shown, so that the first arrival on the tray is counted as well.
    QSignalSpy OnTray(Item.get(), &TTrayIcon::OnTrayChanged);
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    QCOMPARE(Watcher.Registered, QStringList{Item->Service()});
    // The name carries the process id and a number, for example
    // "org.kde.StatusNotifierItem-4321-1" in process 4321; the number tells apart several items of
    // one process.
    QVERIFY(QRegularExpression(QStringLiteral("^org\\.kde\\.StatusNotifierItem-%1-\\d+$")
                                   .arg(QCoreApplication::applicationPid()))
                .match(Item->Service())
                .hasMatch());
    // The name belongs to the item's connection.
    const QDBusMessage Owner = Ask(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"), {Item->Service()});
    // RegisteredBy holds the sender of the registration, so the connection that called the watcher
    // is the one that owns the name.
    QCOMPARE(Owner.arguments().value(0).toString(), Watcher.RegisteredBy.first());

    // The watcher goes (the tray ends) and comes again (it restarts).
    WatcherBus.unregisterService(WatcherService);
    // Only the watcher's name goes; its object stays registered on the connection, so claiming the
    // name again below is enough for a restart.
    QTRY_VERIFY(!Item->OnTray());
    QVERIFY(WatcherBus.registerService(WatcherService));
    QTRY_VERIFY_WITH_TIMEOUT(Item->OnTray(), 5000);
    QCOMPARE(Watcher.Registered, (QStringList{Item->Service(), Item->Service()}));
    // On the tray, off it, and on it again: one signal for each change.
    QCOMPARE(OnTray.size(), 3);

    // A watcher that comes only after the item is shown gets it too.
    WatcherBus.unregisterService(WatcherService);
    QTRY_VERIFY(!Item->OnTray());
    const auto Later = MakeItem();
    Later->Show();
    QTest::qWait(200);
    // The short wait gives a wrong registration the chance to show before the absence is checked.
    QVERIFY(!Later->OnTray());
    QVERIFY(WatcherBus.registerService(WatcherService));
    QTRY_VERIFY_WITH_TIMEOUT(Later->OnTray(), 5000);
    // The first item is still shown and registers again with the same watcher, in either order, so
    // the list is searched and not compared as a whole.
    QVERIFY(Watcher.Registered.contains(Later->Service()));
}

void TTrayItemTest::hiddenLeavesTheTray()
{
    StartWatcher();
    const auto Item = MakeItem();
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    // Copied before hiding, so that the later checks compare with the name the item had at first.
    const QString Service = Item->Service();
    // Asks the bus itself who owns the name, so the answer does not depend on what the item
    // believes.
    const auto HasOwner = [&] {
        return Ask(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"),
                   {Service})
            .arguments()
            .value(0)
            .toBool();
    };
    QVERIFY(HasOwner());
    // From the connection, which keeps sending after the name has gone.
    TSignalLog Log(*Host, Watcher.RegisteredBy.first(), TStatusNotifierItem::Path(), ItemInterface,
                   {"NewStatus"});

    // The watcher lets an item go when its name goes.
    Item->Hide();
    // Checked without waiting: OnTray turns false within Hide, while the loss of the name and the
    // status signal reach the host later and are waited for.
    QVERIFY(!Item->OnTray());
    QTRY_VERIFY(!HasOwner());
    QTRY_COMPARE(Log.Signals.size(), 1);
    QCOMPARE(Log.Signals.first().arguments().value(0).toString(), QStringLiteral("Passive"));
    // Off the tray a message is turned down with false, which lets a caller know that it was not
    // shown.
    QVERIFY(!Item->ShowMessage(Name, QStringLiteral("текст")));

    // Shown again, under the same name.
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    QVERIFY(HasOwner());
    QCOMPARE(Watcher.Registered, (QStringList{Service, Service}));
    // Hide announced "Passive", so showing the item again has to set the status back, not just
    // claim the name.
    QCOMPARE(Property(*Item, ItemInterface, QStringLiteral("Status")).toString(),
             QStringLiteral("Active"));
}

void TTrayItemTest::menuLabels_data()
{
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Label");
    QTest::newRow("plain") << "Обновить данные"
                           << "Обновить данные";
    // The menu protocol marks a mnemonic with an underscore where Qt uses an ampersand.
    QTest::newRow("mnemonic") << "&Настройки"
                              << "_Настройки";
    // A doubled ampersand is Qt's way to write a real one. It has to be taken as a pair, or the
    // first would become a mnemonic mark.
    QTest::newRow("ampersand") << "Сайты && блоги"
                               << "Сайты & блоги";
    // A real underscore is doubled, as a single one would be read by the host as a mnemonic mark.
    QTest::newRow("underscore") << "snake_case"
                                << "snake__case";
    QTest::newRow("trailing ampersand") << "A&"
                                        << "A_";
}

void TTrayItemTest::menuLabels()
{
    QFETCH(QString, Text);
    QFETCH(QString, Label);
    QCOMPARE(TDBusMenu::Label(Text), Label);
}

void TTrayItemTest::menuMethods()
{
    StartWatcher();
    // Declared before the item, so it is destroyed after it and the item does not outlive the menu
    // it was given.
    QMenu Menu;
    QAction *First = Menu.addAction(QStringLiteral("Первое"));
    Menu.addSeparator();
    QAction *Off = Menu.addAction(QStringLiteral("Выключено"));
    Off->setEnabled(false);
    QAction *Hidden = Menu.addAction(QStringLiteral("Скрыто"));
    Hidden->setVisible(false);
    QSignalSpy FirstRuns(First, &QAction::triggered);
    QSignalSpy OffRuns(Off, &QAction::triggered);
    QSignalSpy HiddenRuns(Hidden, &QAction::triggered);
    const auto Item = MakeItem();
    Item->SetMenu(&Menu);
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    const QString Service = Item->Service();
    const auto Call = [&](const char *Method, const QVariantList &Arguments) {
        return Ask(Service, TStatusNotifierItem::MenuPath(), MenuInterface,
                   QString::fromLatin1(Method), Arguments);
    };

    const TMenuLayout Root = Layout(Service);
    QCOMPARE(Root.Id, 0);
    QCOMPARE(Root.Properties.value(QStringLiteral("children-display")).toString(),
             QStringLiteral("submenu"));
    // The hidden action stays in the layout and is marked by its "visible" property, so the host
    // can tell it is there and positions match those in the QMenu.
    QCOMPARE(Labels(Root), (QStringList{"Первое", "-", "Выключено", "Скрыто"}));
    // In the order of the menu: 0 the plain action, 1 the separator, 2 the disabled one, 3 the
    // hidden one. The numbers the host uses are these ids and not the positions.
    QList<int> Ids;
    for (const TMenuLayout &Child : Root.Children) {
        Ids.append(Child.Id);
        QVERIFY(Child.Children.isEmpty());
    }
    const TMenuLayout &Third = Root.Children.at(2);
    QCOMPARE(Third.Properties.value(QStringLiteral("enabled")).toBool(), false);
    QCOMPARE(Root.Children.at(3).Properties.value(QStringLiteral("visible")).toBool(), false);

    // The layout of one level, and of chosen properties.
    const QDBusMessage Shallow = Call("GetLayout", {0, 0, QStringList()});
    // Depth 0 gives the root alone, without its children.
    QVERIFY(qdbus_cast<TMenuLayout>(Shallow.arguments().at(1)).Children.isEmpty());
    const QDBusMessage Chosen = Call("GetLayout", {0, 1, QStringList{"label"}});
    const TMenuLayout ChosenLayout = qdbus_cast<TMenuLayout>(Chosen.arguments().at(1));
    QCOMPARE(ChosenLayout.Children.first().Properties.keys(), QStringList{"label"});
    // Only "label" was asked for and a separator has none, so its set of properties is empty, yet
    // the separator itself is still listed.
    QVERIFY(ChosenLayout.Children.at(1).Properties.isEmpty());
    // 999 stands for an id that no item has, here and in the calls below.
    QCOMPARE(Call("GetLayout", {999, -1, QStringList()}).type(), QDBusMessage::ErrorMessage);

    // One property, and those of a group of items (all of them for none named).
    QCOMPARE(Call("GetProperty", {Ids.at(0), QStringLiteral("label")})
                 .arguments()
                 .value(0)
                 .value<QDBusVariant>()
                 .variant(),
             QVariant(QStringLiteral("Первое")));
    QCOMPARE(Call("GetProperty", {999, QStringLiteral("label")}).type(),
             QDBusMessage::ErrorMessage);
    // Asking a separator for its label is an error and not an empty text.
    QCOMPARE(Call("GetProperty", {Ids.at(1), QStringLiteral("label")}).type(),
             QDBusMessage::ErrorMessage);
    const auto Group = [&](const QList<int> &Wanted) {
        return qdbus_cast<QList<TMenuItemProperties>>(
            Call("GetGroupProperties", {QVariant::fromValue(Wanted), QStringList()})
                .arguments()
                .value(0));
    };
    // The root and its four items: an empty list of ids means all of them.
    QCOMPARE(Group({}).size(), 5);
    const QList<TMenuItemProperties> Two = Group({Ids.at(2), 999});
    // In a group an unknown id is passed over, while the same id in GetProperty is an error.
    QCOMPARE(Two.size(), 1);
    QCOMPARE(Two.first().Id, Ids.at(2));

    // The items never change on their way to the screen.
    QCOMPARE(Call("AboutToShow", {0}).arguments().value(0).toBool(), false);
    const QDBusMessage Shown = Call("AboutToShowGroup", {QVariant::fromValue(QList<int>{0, 999})});
    // The first list holds the items that need a fresh layout, the second the ids that were not
    // found.
    QCOMPARE(qdbus_cast<QList<int>>(Shown.arguments().value(0)), QList<int>());
    QCOMPARE(qdbus_cast<QList<int>>(Shown.arguments().value(1)), QList<int>{999});

    // A click runs the action; a disabled or hidden item does nothing, other events do
    // nothing.
    QCOMPARE(Call("Event",
                  {Ids.at(0), QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                 .type(),
             QDBusMessage::ReplyMessage);
    // Waited for, as the action may run after the call has been answered.
    QTRY_COMPARE(FirstRuns.size(), 1);
    Call("Event", {Ids.at(0), QStringLiteral("hovered"), QVariant::fromValue(QDBusVariant(0)), 0u});
    Call("Event", {Ids.at(2), QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    Call("Event", {Ids.at(3), QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    QCOMPARE(
        Call("Event", {999, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
            .type(),
        QDBusMessage::ErrorMessage);
    TMenuEvent Click{Ids.at(0), QStringLiteral("clicked"), QDBusVariant(0), 0};
    TMenuEvent Unknown{999, QStringLiteral("clicked"), QDBusVariant(0), 0};
    const QDBusMessage Events =
        Call("EventGroup", {QVariant::fromValue(QList<TMenuEvent>{Click, Unknown})});
    // The group call names the ids it did not find and still carries out the rest, so the click on
    // the first item runs its action a second time.
    QCOMPARE(qdbus_cast<QList<int>>(Events.arguments().value(0)), QList<int>{999});
    QTRY_COMPARE(FirstRuns.size(), 2);
    // Time for a late run to arrive. The hover and the clicks on the disabled and the hidden item
    // were sent without waiting for an effect, and only now is it certain that they had none.
    QTest::qWait(100);
    QCOMPARE(FirstRuns.size(), 2);
    QCOMPARE(OffRuns.size(), 0);
    QCOMPARE(HiddenRuns.size(), 0);
}

void TTrayItemTest::menuChanges()
{
    StartWatcher();
    QMenu Menu;
    QAction *First = Menu.addAction(QStringLiteral("Первое"));
    QAction *Second = Menu.addAction(QStringLiteral("Второе"));
    const auto Item = MakeItem();
    Item->SetMenu(&Menu);
    ShowOnTray(*Item);
    QVERIFY(Item->OnTray());
    const QString Service = Item->Service();
    // Read before any change, as the number the later LayoutUpdated is compared with.
    const uint Revision = Ask(Service, TStatusNotifierItem::MenuPath(), MenuInterface,
                              QStringLiteral("GetLayout"), {0, -1, QStringList()})
                              .arguments()
                              .value(0)
                              .toUInt();
    TSignalLog Log(*Host, Service, TStatusNotifierItem::MenuPath(), MenuInterface,
                   {"LayoutUpdated", "ItemsPropertiesUpdated"});

    // The changes of one moment, told once: only what changed.
    First->setEnabled(false);
    Second->setText(QStringLiteral("Другое"));
    // The text goes to another value and back before the event loop runs, so it counts as
    // unchanged and must be absent from the update below.
    Second->setText(QStringLiteral("Второе"));
    Second->setVisible(false);
    QTRY_COMPARE(Log.Signals.size(), 1);
    const QDBusMessage Changed = Log.Signals.first();
    QCOMPARE(Changed.member(), QStringLiteral("ItemsPropertiesUpdated"));
    const auto Updated = qdbus_cast<QList<TMenuItemProperties>>(Changed.arguments().value(0));
    QCOMPARE(Updated.size(), 2);
    QCOMPARE(Updated.at(0).Properties, (QVariantMap{{"enabled", false}}));
    // A hidden action is a disabled one too.
    QCOMPARE(Updated.at(1).Properties, (QVariantMap{{"enabled", false}, {"visible", false}}));
    // The second list names properties that fell back to their defaults; here there are none, the
    // changed values are all in the first.
    QVERIFY(qdbus_cast<QList<TMenuItemKeys>>(Changed.arguments().value(1)).isEmpty());

    // A change to the same value tells nothing.
    First->setEnabled(false);
    QTest::qWait(100);
    QCOMPARE(Log.Signals.size(), 1);

    // Items that come or go: a new layout.
    Menu.addSeparator();
    Menu.addAction(QStringLiteral("Третье"));
    // Two additions in one moment give one signal, the second in the log after the update of
    // properties.
    QTRY_COMPARE(Log.Signals.size(), 2);
    QCOMPARE(Log.Signals.at(1).member(), QStringLiteral("LayoutUpdated"));
    // One step above the number read at the start: the change of properties before did not raise
    // the revision, only a change of the layout does.
    QCOMPARE(Log.Signals.at(1).arguments().value(0).toUInt(), Revision + 1);
    // The parent whose children changed: 0 is the root, so the host reads the whole menu again.
    QCOMPARE(Log.Signals.at(1).arguments().value(1).toInt(), 0);
    QCOMPARE(Labels(Layout(Service)), (QStringList{"Первое", "Второе", "-", "Третье"}));
    // A deleted QAction removes itself from its menu, and this has to reach the host like any
    // other removal.
    delete Second;
    QTRY_COMPARE(Log.Signals.size(), 3);
    QCOMPARE(Labels(Layout(Service)), (QStringList{"Первое", "-", "Третье"}));
}

void TTrayItemTest::choiceFollowsTheTrays()
{
    // Watches the test's own bus, so a StatusNotifierItem tray on the desktop where the tests run
    // has no part in the choice.
    auto *Hosts = new TTrayHostWatch(Bus.Connect(QStringLiteral("program")));
    TDesktopTrayIcon Icon(Hosts, Name);
    QMenu Menu;
    Menu.addAction(QStringLiteral("Показать проекты"));
    Icon.SetMenu(&Menu);
    Icon.SetIcon(TrayIcon(3, false));
    Icon.SetToolTip({Name, {QStringLiteral("Новых проектов: 3")}});
    // Asked to show while there is no tray at all. The wish is remembered: the menu, picture and
    // text set above have to reach the item that is made later.
    Icon.Show();
    QSignalSpy OnTray(&Icon, &TTrayIcon::OnTrayChanged);
    QSignalSpy Clicks(&Icon, &TTrayIcon::Activated);

    // No tray: nothing is made, nothing is asked of Qt.
    QTest::qWait(200);
    QCOMPARE(Icon.Way(), TDesktopTrayIcon::TWay::Nowhere);
    QVERIFY(Icon.Item() == nullptr);
    QVERIFY(Icon.XEmbedIcon() == nullptr);
    QVERIFY(!Icon.OnTray());
    QVERIFY(!Icon.ShowMessage(Name, QStringLiteral("текст")));

    // A tray of the StatusNotifierItem kind comes: the program's own item, with what the icon
    // shows already.
    QDBusConnection WatcherBus = StartWatcher();
    QTRY_VERIFY_WITH_TIMEOUT(Icon.OnTray(), 5000);
    QCOMPARE(Icon.Way(), TDesktopTrayIcon::TWay::StatusNotifierItem);
    QCOMPARE(OnTray.size(), 1);
    QVERIFY(Icon.XEmbedIcon() == nullptr);
    // A reference to the item as first made; the restart below compares addresses with it.
    const TStatusNotifierItem &Item = *Icon.Item();
    QCOMPARE(Watcher.Registered, QStringList{Item.Service()});
    QCOMPARE(qdbus_cast<TBusToolTip>(Property(Item, ItemInterface, QStringLiteral("ToolTip")))
                 .Description,
             QStringLiteral("Новых проектов: 3"));
    QCOMPARE(qdbus_cast<TBusPixmaps>(Property(Item, ItemInterface, QStringLiteral("IconPixmap"))),
             TStatusNotifierItem::PixmapsOf(TrayIcon(3, false)));
    QCOMPARE(Labels(Layout(Item.Service())), QStringList{"Показать проекты"});
    Ask(Item.Service(), TStatusNotifierItem::Path(), ItemInterface, QStringLiteral("Activate"),
        {1, 1});
    QTRY_COMPARE(Clicks.size(), 1);

    // Changes reach the item.
    Icon.SetToolTip({Name, {QStringLiteral("Обновлено в 10:00")}});
    QCOMPARE(qdbus_cast<TBusToolTip>(Property(Item, ItemInterface, QStringLiteral("ToolTip")))
                 .Description,
             QStringLiteral("Обновлено в 10:00"));

    // The tray restarts: off the tray meanwhile, the same item after.
    WatcherBus.unregisterService(WatcherService);
    QTRY_VERIFY_WITH_TIMEOUT(!Icon.OnTray(), 5000);
    // The way stays chosen while the watcher is away, so the item is kept and registers again
    // instead of being made anew.
    QCOMPARE(Icon.Way(), TDesktopTrayIcon::TWay::StatusNotifierItem);
    QVERIFY(WatcherBus.registerService(WatcherService));
    QTRY_VERIFY_WITH_TIMEOUT(Icon.OnTray(), 5000);
    QCOMPARE(Icon.Item(), &Item);
    // Arrival, loss and return: three changes, counted from before the first tray came.
    QCOMPARE(OnTray.size(), 3);

    // Hidden, as when the program ends.
    Icon.Hide();
    QVERIFY(!Icon.IsVisible());
    QTRY_VERIFY(!Icon.OnTray());
}

void TTrayItemTest::programOnTheTray()
{
    StartWatcher();
    THttpServer Server;
    QVERIFY(Server.Listen());
    TProgramFolder Program;
    // Set before the program starts, as the tray watch is made during the start; it then looks at
    // the test's bus, and Owner becomes its parent.
    Program.Services.WatchTrays = [this](QObject *Owner) {
        return new TTrayHostWatch(Bus.Connect(QStringLiteral("program")), Owner);
    };
    const auto Notifier =
        Program.StartWithOneCategory(Server.Url(QString()), "[Options]\ncategory_id_7=1\n");
    QVERIFY(Notifier != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(Notifier->TrayIcon()->OnTray(), 5000);
    QCOMPARE(Watcher.Registered.size(), 1);
    const QString Service = Watcher.Registered.first();

    // The program's menu, in its order with its two separators.
    QCOMPARE(Labels(Layout(Service)), ProgramMenu);
    QSignalSpy Updates(Notifier->Actions().Update, &QAction::triggered);
    const TMenuLayout Root = Layout(Service);
    // The id is found by position: "Обновить данные" is entry 2 of ProgramMenu, so it is child 2
    // of the layout. This holds only because the order was compared just before.
    Ask(Service, TStatusNotifierItem::MenuPath(), MenuInterface, QStringLiteral("Event"),
        {Root.Children.at(ProgramMenu.indexOf("Обновить данные")).Id, QStringLiteral("clicked"),
         QVariant::fromValue(QDBusVariant(0)), 0u});
    QTRY_COMPARE(Updates.size(), 1);

    // A click on the item shows the pop-up.
    QVERIFY(!Notifier->Window().isVisible());
    Ask(Service, TStatusNotifierItem::Path(), ItemInterface, QStringLiteral("Activate"), {5, 5});
    QTRY_VERIFY(Notifier->Window().isVisible());
}

void TTrayItemTest::firstStartMessageWhenATrayComes_data()
{
    QTest::addColumn<bool>("WatchedMeanwhile");
    QTest::newRow("still nothing watched") << false;
    QTest::newRow("a category watched meanwhile") << true;
}

void TTrayItemTest::firstStartMessageWhenATrayComes()
{
    QFETCH(bool, WatchedMeanwhile);
    TStandIn Notifications;
    // On a connection of its own, so that the program meets the notification service as a separate
    // party on the bus. As with the watcher, the object is registered before the name.
    QDBusConnection Service = Bus.Connect(QStringLiteral("notifications"));
    QVERIFY(Service.registerVirtualObject(NotificationsPath, &Notifications));
    QVERIFY(Service.registerService(NotificationsService));
    THttpServer Server;
    QVERIFY(Server.Listen());
    TProgramFolder Program;
    Program.Services.WatchTrays = [this](QObject *Owner) {
        return new TTrayHostWatch(Bus.Connect(QStringLiteral("program")), Owner);
    };
    // No options are passed, so the one category is not watched and there is a reason for the
    // message.
    const auto Notifier = Program.StartWithOneCategory(Server.Url(QString()));
    QVERIFY(Notifier != nullptr);
    // No tray at the end of the start-up: the message waits for one.
    QTest::qWait(200);
    QVERIFY(Notifications.Notified.isEmpty());
    if (WatchedMeanwhile) {
        // Index 0 is the only category. Watching it takes away the reason for the message before a
        // tray can show it.
        Notifier->Categories().SetWatched(0, true);
    }

    StartWatcher();
    QTRY_VERIFY_WITH_TIMEOUT(Notifier->TrayIcon()->OnTray(), 5000);
    if (WatchedMeanwhile) {
        // Being on the tray is the moment the message would be sent, so the wait starts there, and
        // the absence is checked after it.
        QTest::qWait(300);
        QVERIFY(Notifications.Notified.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(Notifications.Notified.size(), 1, 5000);
    // The arguments are those of the service's Notify call: number 3 is the title and number 4 the
    // text.
    QCOMPARE(Notifications.Notified.first().at(3).toString(), Name);
    QVERIFY(Notifications.Notified.first().at(4).toString().startsWith(u"Выберите категории"));
}

void TTrayItemTest::xembedClicks_data()
{
    QTest::addColumn<QList<int>>("Reasons");
    QTest::addColumn<int>("Clicks");
    QTest::addColumn<int>("Menus");
    QTest::newRow("click") << QList<int>{QSystemTrayIcon::Trigger} << 1 << 0;
    // A double click reports its first click, then itself.
    QTest::newRow("double click") << QList<int>{QSystemTrayIcon::Trigger,
                                                QSystemTrayIcon::DoubleClick}
                                  << 1 << 0;
    // Only the request for a menu comes out; it must not count as a click as well, or the pop-up
    // would open behind the menu.
    QTest::newRow("context menu") << QList<int>{QSystemTrayIcon::Context} << 0 << 1;
    QTest::newRow("middle button") << QList<int>{QSystemTrayIcon::MiddleClick} << 0 << 0;
}

void TTrayItemTest::xembedClicks()
{
    QFETCH(QList<int>, Reasons);
    QFETCH(int, Clicks);
    QFETCH(int, Menus);
    // Never shown: the test sends the signals of Qt's icon by hand, so it needs no tray.
    TSystemTrayIcon Icon;
    QSignalSpy Activated(&Icon, &TTrayIcon::Activated);
    QSignalSpy MenuRequests(&Icon, &TTrayIcon::ContextMenuRequested);
    for (const int Reason : Reasons) {
        Q_EMIT Icon.QtIcon()->activated(static_cast<QSystemTrayIcon::ActivationReason>(Reason));
    }
    // Compared at once, without an event loop, so the icon has to pass clicks on directly. For the
    // double click, Trigger gives the one click and DoubleClick adds none; otherwise one double
    // click would act twice.
    QCOMPARE(Activated.size(), Clicks);
    QCOMPARE(MenuRequests.size(), Menus);
    // The tooltip as one text, a line each.
    Icon.SetToolTip(
        {Name, {QStringLiteral("Обновлено в 09:05"), QStringLiteral("Новых проектов: 2")}});
    QCOMPARE(Icon.QtIcon()->toolTip(), Name + "\nОбновлено в 09:05\nНовых проектов: 2");
}

QTEST_MAIN(TTrayItemTest)
#include "tst_trayitem.moc"
