/*
 * Puts a tray icon on the session bus as a StatusNotifierItem and keeps it registered with the
 * desktop's watcher. Show exports the item and its menu, then asks for the bus name; the answer to
 * that leads to registration, and the watcher's answer decides whether the item counts as on the
 * tray. Answers arrive later through callbacks, so two counters, FShowing and FRegistering, tell a
 * current answer from one that Hide or a newer request has overtaken. Calls from the tray host
 * enter through the adaptor, which reads its values from the item and hands clicks back to it.
 */
#include "desktop/StatusNotifierItem.h"

#include "base/Error.h"
#include "desktop/BusCalls.h"
#include "desktop/DBusMenu.h"
#include "desktop/DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QtEndian>

namespace {

// RequestName's flag: fail rather than wait in the queue for a name another connection has.
constexpr uint DoNotQueue = 4;
// Its answers: the connection owns the name now, or did already.
constexpr uint PrimaryOwner = 1;
constexpr uint AlreadyOwner = 4;

// The items made in this process, for the number in each one's name.
int ItemsMade = 0;

} // namespace

// The item's face on the bus: the properties, methods and signals of org.kde.StatusNotifierItem.
class TStatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.kde.StatusNotifierItem\">\n"
                "    <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"WindowId\" type=\"i\" access=\"read\"/>\n"
                "    <property name=\"IconThemePath\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
                "    <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"Menu\" type=\"o\" access=\"read\"/>\n"
                "    <method name=\"ContextMenu\">\n"
                "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"Activate\">\n"
                "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"SecondaryActivate\">\n"
                "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"Scroll\">\n"
                "      <arg name=\"delta\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"orientation\" type=\"s\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <signal name=\"NewTitle\"/>\n"
                "    <signal name=\"NewIcon\"/>\n"
                "    <signal name=\"NewAttentionIcon\"/>\n"
                "    <signal name=\"NewOverlayIcon\"/>\n"
                "    <signal name=\"NewToolTip\"/>\n"
                "    <signal name=\"NewStatus\">\n"
                "      <arg name=\"status\" type=\"s\"/>\n"
                "    </signal>\n"
                "  </interface>\n")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconThemePath READ None)
    Q_PROPERTY(QString IconName READ None)
    Q_PROPERTY(TBusPixmaps IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ None)
    Q_PROPERTY(TBusPixmaps OverlayIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionIconName READ None)
    Q_PROPERTY(TBusPixmaps AttentionIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ None)
    Q_PROPERTY(TBusToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)

public:
    // QtDBus finds an adaptor among the children of the object being registered, so the item must
    // be its parent; that also keeps FItem valid for the adaptor's life.
    explicit TStatusNotifierItemAdaptor(TStatusNotifierItem *Item)
        : QDBusAbstractAdaptor(Item), FItem(Item)
    {}

    // The program tells where things stand, as a mail or chat program does.
    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    // These getters hold no copies: a host that reads a property gets the item's state at that
    // moment.
    QString Id() const { return FItem->Id(); }
    QString Title() const { return FItem->Title(); }
    QString Status() const { return FItem->Status(); }
    // The item stands for no window.
    int WindowId() const { return 0; }
    // Serves the icon names and the theme path alike, as the icon travels only as pixels through
    // IconPixmap.
    QString None() const { return {}; }
    TBusPixmaps IconPixmap() const { return FItem->Pixmaps(); }
    TBusPixmaps NoPixmaps() const { return {}; }
    TBusToolTip ToolTip() const { return FItem->BusToolTip(); }
    // A click on the item is the program's own command; the menu comes with the other button.
    bool ItemIsMenu() const { return false; }
    // Show registers the menu object under this same path; the two must agree for a host to find
    // the menu.
    QDBusObjectPath Menu() const { return QDBusObjectPath(TStatusNotifierItem::MenuPath()); }

public Q_SLOTS:
    void Activate(int, int)
    {
        Guarded([this] { FItem->Activate(); });
    }
    void ContextMenu(int X, int Y)
    {
        Guarded([this, X, Y] { FItem->ContextMenu(QPoint(X, Y)); });
    }
    // The middle button and the wheel do nothing here.
    void SecondaryActivate(int, int) {}
    void Scroll(int, const QString &) {}

Q_SIGNALS:
    // Once the item is registered with its adaptors, QtDBus sends these out as bus signals. Only
    // NewStatus carries the new value; for the others a host has to read the property again.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &Status);

private:
    TStatusNotifierItem *FItem;
};

// The process number and a running count keep names apart: the second item of process 4321 is
// org.kde.StatusNotifierItem-4321-2. The objects are exported and the name requested only in Show.
TStatusNotifierItem::TStatusNotifierItem(const QDBusConnection &Bus, const QString &Id,
                                         const QString &Title, const QString &AppName,
                                         const QString &DesktopEntry, QObject *Parent, int AnswerMs)
    : TTrayIcon(Parent), FBus(Bus), FId(Id), FTitle(Title), FAnswerMs(AnswerMs),
      FService(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(++ItemsMade)),
      FAdaptor(new TStatusNotifierItemAdaptor(this)), FMenu(new TDBusMenu(this)),
      FMessages(new TDesktopNotifications(Bus, AppName, DesktopEntry, this, AnswerMs))
{
    // Has to come before Show exports properties that use TBusPixmaps and TBusToolTip.
    RegisterTrayBusTypes();
    connect(FMessages, &TDesktopNotifications::MessageClicked, this,
            &TStatusNotifierItem::MessageClicked);
    FollowOwner(FBus, WatcherService, this,
                [this](const QString &NewOwner) { WatcherOwnerChanged(NewOwner); });
}

TStatusNotifierItem::~TStatusNotifierItem()
{
    // Off the bus without a word to the owner, which may be going itself.
    if (FExported) {
        FBus.unregisterObject(MenuPath());
        FBus.unregisterObject(Path());
    }
    if (FNamed) {
        // send does not wait for an answer, so a silent bus cannot hold up the destructor here.
        FBus.send(CallToBus(QStringLiteral("ReleaseName"), FService));
    }
}

// Rests on FVisible alone, so Show and Hide set that before they emit NewStatus with this value.
QString TStatusNotifierItem::Status() const
{
    return FVisible ? QStringLiteral("Active") : QStringLiteral("Passive");
}

// The title goes out as it is; only the joined lines are escaped. The icon name and pixmaps of the
// tooltip stay empty.
TBusToolTip TStatusNotifierItem::BusToolTip() const
{
    // Hosts may read the description as mark-up.
    return {QString(), {}, FToolTip.Title, FToolTip.Lines.join(u'\n').toHtmlEscaped()};
}

// Renders the icon once for each side in PixmapSides, as rows of four-byte pixels without padding.
// A null icon gives an empty list, and an image of 22 by 22 pixels takes 22 * 22 * 4 = 1936 bytes.
TBusPixmaps TStatusNotifierItem::PixmapsOf(const QIcon &Icon)
{
    TBusPixmaps Pixmaps;
    if (Icon.isNull()) {
        return Pixmaps;
    }
    for (const int Side : PixmapSides) {
        // The ratio 1.0 keeps Side a count of real pixels whatever the screen's scale. ARGB32 has
        // colours not multiplied by alpha, and its 32-bit pixels are what the loop below reads as
        // QRgb.
        const QImage Image =
            Icon.pixmap(QSize(Side, Side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (Image.isNull()) {
            continue;
        }
        // The size comes from the image and not from Side, since an icon may yield a smaller
        // pixmap than asked for.
        TBusPixmap Pixmap{Image.width(), Image.height(), QByteArray()};
        Pixmap.Bytes.resize(qsizetype(Image.width()) * Image.height() * 4);
        auto *Out = reinterpret_cast<uchar *>(Pixmap.Bytes.data());
        for (int Y = 0; Y < Image.height(); ++Y) {
            const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
            for (int X = 0; X < Image.width(); ++X) {
                // The bytes must run alpha, red, green, blue on every machine: 0x80FF0000 is
                // written as 80 FF 00 00, where a plain copy on a little-endian one would give 00
                // 00 FF 80.
                qToBigEndian<quint32>(Line[X], Out);
                Out += 4;
            }
        }
        Pixmaps.append(Pixmap);
    }
    return Pixmaps;
}

void TStatusNotifierItem::SetIcon(const QIcon &Icon)
{
    FIcon = Icon;
    TBusPixmaps Pixmaps = PixmapsOf(Icon);
    // The rendered pixels are compared, not the icons, so another QIcon that looks the same sends
    // no signal.
    if (Pixmaps != FPixmaps) {
        FPixmaps = std::move(Pixmaps);
        Q_EMIT FAdaptor->NewIcon();
    }
}

void TStatusNotifierItem::SetToolTip(const TTrayToolTip &ToolTip)
{
    if (ToolTip != FToolTip) {
        FToolTip = ToolTip;
        Q_EMIT FAdaptor->NewToolTip();
    }
}

void TStatusNotifierItem::SetMenu(QMenu *Menu)
{
    FMenu->SetMenu(Menu);
}

QMenu *TStatusNotifierItem::Menu() const
{
    return FMenu->Menu();
}

void TStatusNotifierItem::Show()
{
    if (FVisible) {
        return;
    }
    FVisible = true;
    // Show and Hide both raise this count, so an answer to a name request can tell whether the
    // item was hidden or shown again since it was sent.
    ++FShowing;
    // Without a bus the item still counts as visible, so ShowMessage goes on passing messages to
    // FMessages.
    if (!FBus.isConnected()) {
        return;
    }
    // The objects stay on the bus from the first showing on; the name comes and goes.
    if (!FExported) {
        FExported = FBus.registerObject(Path(), this, QDBusConnection::ExportAdaptors);
        // Both objects are exported or neither: an item whose Menu property names a missing object
        // would mislead the host, so a failure here takes the first one back.
        if (FExported && !FBus.registerObject(MenuPath(), FMenu, QDBusConnection::ExportAdaptors)) {
            FBus.unregisterObject(Path());
            FExported = false;
        }
        if (!FExported) {
            return;
        }
    }
    Q_EMIT FAdaptor->NewStatus(Status());
    // Comes after the export, since a host that hears of the item through its registration may
    // read the objects at once.
    RequestName();
}

void TStatusNotifierItem::Hide()
{
    if (!FVisible) {
        return;
    }
    FVisible = false;
    ++FShowing;
    // Makes the answer to a registration still under way stale, so that it cannot put a hidden
    // item back on the tray.
    ++FRegistering;
    // Keeps WatcherOwnerChanged from registering the item until the next showing's name request is
    // answered.
    FNameSettled = false;
    if (FExported) {
        Q_EMIT FAdaptor->NewStatus(Status());
    }
    // The watcher lets an item go when its name goes.
    if (FNamed) {
        // FNamed is still false while a name request is under way; the callback in RequestName
        // then gives the name back.
        FBus.send(CallToBus(QStringLiteral("ReleaseName"), FService));
        FNamed = false;
    }
    SetOnTray(false);
}

void TStatusNotifierItem::RequestName()
{
    QDBusMessage Request = CallToBus(QStringLiteral("RequestName"), FService);
    Request << DoNotQueue;
    const quint64 Showing = FShowing;
    AskBus(FBus, Request, FAnswerMs, this, [this, Showing](const QDBusMessage &Reply) {
        // A value that is no number turns into 0, which matches neither answer and so counts as
        // refused.
        const uint Result = ReplyValue(Reply).toUInt();
        const bool Named = Result == PrimaryOwner || Result == AlreadyOwner;
        // Say Show makes the count 5, Hide 6 and a second Show 7. The first answer, carrying 5, is
        // dropped, but the name is kept because the item is visible again; the second request then
        // settles it, with AlreadyOwner if the first got the name.
        if (Showing != FShowing) {
            // Hidden meanwhile: a name that came too late goes again.
            if (Named && !FVisible) {
                FBus.send(CallToBus(QStringLiteral("ReleaseName"), FService));
            }
            return;
        }
        FNamed = Named;
        // Settled also when the name was refused, as Register then falls back on the connection's
        // own name.
        FNameSettled = true;
        Register();
    });
}

void TStatusNotifierItem::Register()
{
    // Without its name the item goes by the connection's own, at the usual path.
    QDBusMessage Call =
        QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherInterface,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    Call << (FNamed ? FService : FBus.baseService());
    // Without a running watcher the call should fail, not make the bus start one.
    Call.setAutoStartService(false);
    // Only the latest registration may set the tray state: once number 4 has been followed by 5,
    // the answer to 4 is ignored.
    const quint64 Number = ++FRegistering;
    AskBus(FBus, Call, FAnswerMs, this, [this, Number](const QDBusMessage &Reply) {
        if (Number == FRegistering && FVisible) {
            // An error in reply takes the item off the tray, even if an earlier registration had
            // succeeded.
            SetOnTray(Reply.type() == QDBusMessage::ReplyMessage);
        }
    });
}

void TStatusNotifierItem::WatcherOwnerChanged(const QString &NewOwner)
{
    if (NewOwner.isEmpty()) {
        // An answer the old watcher sent before it went must not mark the item as on the tray.
        ++FRegistering;
        SetOnTray(false);
        return;
    }
    // A watcher that comes anew knows no items: the item registers again, once its name is
    // settled (until then the answer to the name's request registers it).
    if (FVisible && FNameSettled) {
        Register();
    }
}

void TStatusNotifierItem::SetOnTray(bool Value)
{
    // Callers need not check the state first: Hide after the watcher has gone emits nothing more.
    if (Value != FOnTray) {
        FOnTray = Value;
        Q_EMIT OnTrayChanged(FOnTray);
    }
}

void TStatusNotifierItem::Activate()
{
    // After the host's answer: the pop-up's fade handles events meanwhile.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT Activated(); }, Qt::QueuedConnection);
}

void TStatusNotifierItem::ContextMenu(const QPoint &Where)
{
    // Queued for the same reason as in Activate. The menu is looked up when the queued call runs,
    // so one set in the meantime is the one shown.
    QMetaObject::invokeMethod(
        this,
        [this, Where] {
            // Only X11 lets a program place a menu of its own where it likes.
            QMenu *Shown = Menu();
            if (Shown != nullptr && QGuiApplication::platformName() == u"xcb") {
                // popup returns at once, where exec would wait here until the menu closes.
                Shown->popup(Where);
            }
            // Sent on every platform, whether or not a menu was shown above.
            Q_EMIT ContextMenuRequested(Where);
        },
        Qt::QueuedConnection);
}

// A hidden item answers false without asking FMessages; otherwise the result is whatever FMessages
// returns.
bool TStatusNotifierItem::ShowMessage(const QString &Title, const QString &Text)
{
    return FVisible && FMessages->ShowMessage(Title, Text);
}

#include "StatusNotifierItem.moc"
