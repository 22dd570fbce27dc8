/*
 * Asks services of the desktop whether the user wants quiet and passes each answer to a
 * TAnnouncementHold under a source of its own. A watch connects to its service's signals, then
 * calls Start, which looks up the owner and sends the first question. Answers come back through
 * Answered, signals through Said, and both end in Tell, which emits HeldChanged when the outcome
 * differs from the last one. FOwner and FCounts decide which messages still count, since an answer
 * may be overtaken by a newer signal or a change of owner.
 */
#include "desktop/AttentionWatch.h"

#include "base/Error.h"
#include "desktop/BusCalls.h"
#include "desktop/FullScreenWatch.h"
#include "desktop/GnomeBanners.h"
#include "desktop/XfceDoNotDisturb.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace {

const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString InhibitedProperty = QStringLiteral("Inhibited");

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString NotificationsNamespace = QStringLiteral("org.gnome.desktop.notifications");
const QString ShowBannersKey = QStringLiteral("show-banners");

// Hands what Watch says now, and each change it signals, to Hold as Source.
template <typename W, typename S>
void Follow(TAnnouncementHold &Hold, TAnnouncementHold::TSource Source, W *Watch, S Changed,
            bool Now)
{
    // Hold is the context of the connection, which therefore ends with it, so the captured
    // reference is not used afterwards.
    QObject::connect(Watch, Changed, &Hold, [&Hold, Source](bool Held) {
        Guarded([&Hold, Source, Held] { Hold.SetHeld(Source, Held); });
    });
    // The watches start in their constructors, before anything is connected to them; a hold that
    // began there reaches Hold through Now.
    Hold.SetHeld(Source, Now);
}

} // namespace

TBusAttentionSource::TBusAttentionSource(const QDBusConnection &Bus, const QString &Service,
                                         const TAnswerLimits &Limits, QObject *Parent)
    : QObject(Parent), FBus(Bus), FService(Service), FLimits(Limits)
{
    // The slots of the kinds take the signals' variants: the type must be known by its name
    // before a signal is connected to such a slot, or the connection fails.
    qRegisterMetaType<QDBusVariant>();
    FFirstLimit.setSingleShot(true);
    connect(&FFirstLimit, &QTimer::timeout, this, [this] { Guarded([this] { EndFirstHold(); }); });
    FollowOwner(FBus, Service, this, [this](const QString &NewOwner) { OwnerChanged(NewOwner); });
}

// Belongs in the constructor of the derived class: Ask calls the virtual Question, which is still
// pure while the base is being constructed.
void TBusAttentionSource::Start()
{
    if (!FBus.isConnected()) {
        return;
    }
    LearnOwner();
    // With the default limits an unanswered question holds for 5 seconds but stays out for 25: an
    // answer after 8 seconds can still bring the hold back. A limit of 0 skips the first hold.
    if (FLimits.FirstHoldMs > 0) {
        FFirstHold = true;
        FFirstLimit.start(FLimits.FirstHoldMs);
        Tell();
    }
    Ask();
}

void TBusAttentionSource::LearnOwner()
{
    // The bus answers for the owner, whatever the service does.
    AskOwner(FBus, FService, FLimits.GiveUpMs, this, [this](const QString &Owner) {
        // A change of owner reported meanwhile is newer than this answer. An empty answer must not
        // wipe an owner that Answered has already learned.
        if (!FOwnerChanged && !Owner.isEmpty()) {
            FOwner = Owner;
        }
    });
}

void TBusAttentionSource::OwnerChanged(const QString &NewOwner)
{
    FOwner = NewOwner;
    FOwnerChanged = true;
    // An answer on the way comes from the owner before.
    FCounts = 0;
    // FAsking stays set, because the old question has yet to come back. For a new owner Ask
    // therefore just notes FAskAgain, and Answered sends the new question.
    if (NewOwner.isEmpty()) {
        // Gone: what it said no longer holds, and there is nobody to ask.
        FAskAgain = false;
        FSaid = false;
        EndFirstHold();
    } else {
        Ask();
    }
}

void TBusAttentionSource::Ask()
{
    // AskBus drops a call on a closed connection without calling back; FAsking would then stay set
    // and block every later question.
    if (!FBus.isConnected()) {
        return;
    }
    if (FAsking) {
        FAskAgain = true;
        return;
    }
    QDBusMessage Message = Question();
    Message.setAutoStartService(false);
    // Numbers start at 1, so that 0 in FCounts matches no question.
    const quint64 Number = ++FAsked;
    FCounts = Number;
    FAsking = true;
    AskBus(FBus, Message, FLimits.GiveUpMs, this,
           [this, Number](const QDBusMessage &Reply) { Answered(Number, Reply); });
}

void TBusAttentionSource::Answered(quint64 Number, const QDBusMessage &Reply)
{
    FAsking = false;
    // The service's own answer, or its error, names its owner.
    const QString From = AnsweredBy(Reply);
    // While the owner is unknown, whoever answers under the service's name is taken for it. A
    // reply without a sender, as after a time-out, is from nobody and ends as not held.
    const bool FromOwner = !From.isEmpty() && (FOwner.isEmpty() || From == FOwner);
    // Question 3 is out when a signal says true: Said sets FCounts to 0, so an answer of false to
    // question 3 leaves FSaid true.
    if (Number == FCounts) {
        if (FromOwner && FOwner.isEmpty()) {
            FOwner = From;
        }
        FSaid = FromOwner && HeldBy(ReplyValue(Reply));
    }
    FCounts = 0;
    // The first question is back, however it ended.
    EndFirstHold();
    // FAsking was cleared above, so this Ask really sends; FAskAgain is cleared first, or each
    // answer would bring on another question.
    if (FAskAgain) {
        FAskAgain = false;
        Ask();
    }
}

bool TBusAttentionSource::FromService(const QDBusMessage &Signal) const
{
    return SentBy(Signal, FOwner);
}

void TBusAttentionSource::Said(bool Held)
{
    FCounts = 0;
    FSaid = Held;
    EndFirstHold();
}

// May run any number of times: Tell stays silent unless the outcome changes. If the first answer
// says to hold, FSaid takes over from FFirstHold without a signal in between.
void TBusAttentionSource::EndFirstHold()
{
    FFirstHold = false;
    FFirstLimit.stop();
    Tell();
}

void TBusAttentionSource::Tell()
{
    const bool Held = FFirstHold || FSaid;
    if (FHeld != Held) {
        // Set before the signal, so that a slot that calls Held() sees the new state.
        FHeld = Held;
        Q_EMIT HeldChanged(Held);
    }
}

TInhibitedWatch::TInhibitedWatch(const QDBusConnection &Bus, QObject *Parent,
                                 const TAnswerLimits &Limits)
    : TBusAttentionSource(Bus, NotificationsService, Limits, Parent)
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
    // Asked after connecting, so that a change between the question and its answer is not missed.
    Start();
}

QDBusMessage TInhibitedWatch::Question() const
{
    QDBusMessage Message = QDBusMessage::createMethodCall(
        NotificationsService, NotificationsPath, PropertiesInterface, QStringLiteral("Get"));
    // The interface with the property bears the same name as the service.
    Message << NotificationsService << InhibitedProperty;
    return Message;
}

bool TInhibitedWatch::HeldBy(const QVariant &Value) const
{
    return IsTruth(Value, true);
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
            // An invalidated property is named without its new value, which has to be asked for.
            Ask();
        }
    });
}

TBannersWatch::TBannersWatch(const QDBusConnection &Bus, QObject *Parent,
                             const TAnswerLimits &Limits)
    : TBusAttentionSource(Bus, PortalService, Limits, Parent)
{
    if (!FBus.isConnected()) {
        return;
    }
    // The portal signals changes of other settings too; the match on the first two arguments keeps
    // those away from the slot.
    FBus.connect(QString(), PortalPath, SettingsInterface, QStringLiteral("SettingChanged"),
                 {NotificationsNamespace, ShowBannersKey}, QStringLiteral("ssv"), this,
                 SLOT(SettingChanged(QString, QString, QDBusVariant, QDBusMessage)));
    Start();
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
    // Not simply the negated value: an invalid QVariant converts to false, so a missing portal
    // would then hold for good.
    return IsTruth(Value, false);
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

void WatchDesktopAttention(TAnnouncementHold &Hold, QObject *Owner, const TAnswerLimits &Limits)
{
    using TSource = TAnnouncementHold::TSource;
    // Without a session bus the connection is not connected, and the two watches defined here stay
    // at not held.
    const QDBusConnection Bus = QDBusConnection::sessionBus();
    auto *Inhibited = new TInhibitedWatch(Bus, Owner, Limits);
    Follow(Hold, TSource::DoNotDisturb, Inhibited, &TBusAttentionSource::HeldChanged,
           Inhibited->Held());
    auto *Banners = new TBannersWatch(Bus, Owner, Limits);
    Follow(Hold, TSource::NoBanners, Banners, &TBusAttentionSource::HeldChanged, Banners->Held());
    auto *BannersSetting = new TGnomeBannersWatch(Owner);
    Follow(Hold, TSource::NoBannersSetting, BannersSetting, &TGnomeBannersWatch::HeldChanged,
           BannersSetting->Held());
    auto *Daemon = new TXfceDoNotDisturbWatch(Bus, Owner, Limits);
    Follow(Hold, TSource::DaemonDoNotDisturb, Daemon, &TBusAttentionSource::HeldChanged,
           Daemon->Held());
    // Null where there is no such watch for the display; the FullScreen source is then left
    // untouched.
    if (auto *FullScreen = TFullScreenWatch::ForThisDisplay(Owner)) {
        Follow(Hold, TSource::FullScreen, FullScreen, &TFullScreenWatch::FullScreenChanged,
               FullScreen->FullScreen());
    }
}
