#include "desktop/AttentionWatch.h"

#include "base/Error.h"
#include "desktop/FullScreenWatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariant>

namespace {

const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString InhibitedProperty = QStringLiteral("Inhibited");

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString NotificationsNamespace = QStringLiteral("org.gnome.desktop.notifications");
const QString ShowBannersKey = QStringLiteral("show-banners");

// A value that is no truth value says nothing: it does not hold.
bool IsTrue(const QVariant &Value)
{
    return Value.metaType() == QMetaType::fromType<bool>() && Value.toBool();
}

bool IsFalse(const QVariant &Value)
{
    return Value.metaType() == QMetaType::fromType<bool>() && !Value.toBool();
}

// Hands what Watch says now, and each change it signals, to Hold as Source.
template <typename W, typename S>
void Follow(TAnnouncementHold &Hold, TAnnouncementHold::TSource Source, W *Watch, S Changed,
            bool Now)
{
    QObject::connect(Watch, Changed, &Hold, [&Hold, Source](bool Held) {
        Guarded([&Hold, Source, Held] { Hold.SetHeld(Source, Held); });
    });
    Hold.SetHeld(Source, Now);
}

} // namespace

TBusAttentionSource::TBusAttentionSource(const QDBusConnection &Bus, const QString &Service,
                                         int AnswerMs, QObject *Parent)
    : QObject(Parent), FBus(Bus), FService(Service), FAnswerMs(AnswerMs)
{
    if (!FBus.isConnected()) {
        return;
    }
    auto *Watcher =
        new QDBusServiceWatcher(Service, FBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(Watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &NewOwner) {
                Guarded([this, &NewOwner] { OwnerChanged(NewOwner); });
            });
}

void TBusAttentionSource::OwnerChanged(const QString &NewOwner)
{
    FOwner = NewOwner;
    if (NewOwner.isEmpty()) {
        // Gone: what it said no longer holds, and an answer on the way no longer counts.
        ++FAsked;
        Tell(false);
    } else {
        Ask();
    }
}

void TBusAttentionSource::Ask()
{
    if (!FBus.isConnected()) {
        return;
    }
    QDBusMessage Message = Question();
    Message.setAutoStartService(false);
    const quint64 Number = ++FAsked;
    Tell(true);
    auto *Answer = new QDBusPendingCallWatcher(FBus.asyncCall(Message, FAnswerMs), this);
    connect(Answer, &QDBusPendingCallWatcher::finished, this,
            [this, Number](QDBusPendingCallWatcher *Call) {
                Call->deleteLater();
                if (Number != FAsked) {
                    return;
                }
                Guarded([this, Call] {
                    const QDBusMessage Reply = Call->reply();
                    // The service's own answer, or its error, names its owner; the bus's
                    // errors (no such service, no answer) do not.
                    if (!Reply.service().isEmpty() && Reply.service() != BusService) {
                        FOwner = Reply.service();
                    }
                    const QVariantList Values = Reply.arguments();
                    Tell(Reply.type() == QDBusMessage::ReplyMessage && !Values.isEmpty() &&
                         HeldBy(Unwrapped(Values.first())));
                });
            });
}

bool TBusAttentionSource::FromService(const QDBusMessage &Signal) const
{
    return !FOwner.isEmpty() && Signal.service() == FOwner;
}

void TBusAttentionSource::Said(bool Held)
{
    ++FAsked;
    Tell(Held);
}

void TBusAttentionSource::Tell(bool Held)
{
    if (FHeld != Held) {
        FHeld = Held;
        Q_EMIT HeldChanged(Held);
    }
}

QVariant TBusAttentionSource::Unwrapped(const QVariant &Value)
{
    QVariant Inner = Value;
    while (Inner.metaType() == QMetaType::fromType<QDBusVariant>()) {
        Inner = qvariant_cast<QDBusVariant>(Inner).variant();
    }
    return Inner;
}

TInhibitedWatch::TInhibitedWatch(const QDBusConnection &Bus, QObject *Parent, int AnswerMs)
    : TBusAttentionSource(Bus, NotificationsService, AnswerMs, Parent)
{
    if (!FBus.isConnected()) {
        return;
    }
    // From any sender, so that connecting asks the bus nothing; the slot keeps to the
    // service's owner.
    FBus.connect(QString(), NotificationsPath, PropertiesInterface,
                 QStringLiteral("PropertiesChanged"), {NotificationsService},
                 QStringLiteral("sa{sv}as"), this,
                 SLOT(PropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    Ask();
}

QDBusMessage TInhibitedWatch::Question() const
{
    QDBusMessage Message = QDBusMessage::createMethodCall(
        NotificationsService, NotificationsPath, PropertiesInterface, QStringLiteral("Get"));
    Message << NotificationsService << InhibitedProperty;
    return Message;
}

bool TInhibitedWatch::HeldBy(const QVariant &Value) const
{
    return IsTrue(Value);
}

void TInhibitedWatch::PropertiesChanged(const QString &Interface, const QVariantMap &Changed,
                                        const QStringList &Invalidated, const QDBusMessage &Signal)
{
    Guarded([&] {
        if (Interface != NotificationsService || !FromService(Signal)) {
            return;
        }
        const auto Value = Changed.constFind(InhibitedProperty);
        if (Value != Changed.constEnd()) {
            Said(HeldBy(Unwrapped(*Value)));
        } else if (Invalidated.contains(InhibitedProperty)) {
            Ask();
        }
    });
}

TBannersWatch::TBannersWatch(const QDBusConnection &Bus, QObject *Parent, int AnswerMs)
    : TBusAttentionSource(Bus, PortalService, AnswerMs, Parent)
{
    if (!FBus.isConnected()) {
        return;
    }
    FBus.connect(QString(), PortalPath, SettingsInterface, QStringLiteral("SettingChanged"),
                 {NotificationsNamespace, ShowBannersKey}, QStringLiteral("ssv"), this,
                 SLOT(SettingChanged(QString, QString, QDBusVariant, QDBusMessage)));
    Ask();
}

QDBusMessage TBannersWatch::Question() const
{
    // Read, which every version of the portal has; it wraps the value in one more variant.
    QDBusMessage Message = QDBusMessage::createMethodCall(
        PortalService, PortalPath, SettingsInterface, QStringLiteral("Read"));
    Message << NotificationsNamespace << ShowBannersKey;
    return Message;
}

bool TBannersWatch::HeldBy(const QVariant &Value) const
{
    return IsFalse(Value);
}

void TBannersWatch::SettingChanged(const QString &Namespace, const QString &Key,
                                   const QDBusVariant &Value, const QDBusMessage &Signal)
{
    Guarded([&] {
        if (Namespace == NotificationsNamespace && Key == ShowBannersKey && FromService(Signal)) {
            Said(HeldBy(Unwrapped(Value.variant())));
        }
    });
}

void WatchDesktopAttention(TAnnouncementHold &Hold, QObject *Owner)
{
    using TSource = TAnnouncementHold::TSource;
    const QDBusConnection Bus = QDBusConnection::sessionBus();
    auto *Inhibited = new TInhibitedWatch(Bus, Owner);
    Follow(Hold, TSource::DoNotDisturb, Inhibited, &TBusAttentionSource::HeldChanged,
           Inhibited->Held());
    auto *Banners = new TBannersWatch(Bus, Owner);
    Follow(Hold, TSource::NoBanners, Banners, &TBusAttentionSource::HeldChanged, Banners->Held());
    if (auto *FullScreen = TFullScreenWatch::ForThisDisplay(Owner)) {
        Follow(Hold, TSource::FullScreen, FullScreen, &TFullScreenWatch::FullScreenChanged,
               FullScreen->FullScreen());
    }
}
