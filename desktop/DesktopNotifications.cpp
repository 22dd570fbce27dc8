#include "desktop/DesktopNotifications.h"

#include "base/Error.h"
#include "desktop/BusCalls.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <utility>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The one action, and the click on the notification itself, which some services report.
const QString ShowAction = QStringLiteral("show");
const QString DefaultAction = QStringLiteral("default");

QDBusMessage Call(const QString &Method)
{
    QDBusMessage Message = QDBusMessage::createMethodCall(Service, Path, Interface, Method);
    Message.setAutoStartService(false);
    return Message;
}

} // namespace

TDesktopNotifications::TDesktopNotifications(const QDBusConnection &Bus, const QString &AppName,
                                             const QString &DesktopEntry, QObject *Parent,
                                             int AnswerMs)
    : QObject(Parent), FBus(Bus), FAppName(AppName), FDesktopEntry(DesktopEntry),
      FAnswerMs(AnswerMs)
{
    if (!FBus.isConnected()) {
        return;
    }
    FollowOwner(FBus, Service, this, [this](const QString &NewOwner) {
        OwnerChanged(NewOwner);
        OwnerKnown();
    });
    // From any sender, so that connecting asks the bus nothing; the slots keep to the
    // service's owner.
    FBus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(ActionInvoked(uint, QString, QDBusMessage)));
    FBus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(NotificationClosed(uint, uint, QDBusMessage)));
    // Who owns the service now; its capabilities follow. No owner says that nobody owns the
    // name, or that the bus did not answer in time.
    AskOwner(FBus, Service, FAnswerMs, this, [this](const QString &Owner) {
        if (FOwner.isEmpty() && !Owner.isEmpty()) {
            OwnerChanged(Owner);
        }
        OwnerKnown();
    });
}

QString TDesktopNotifications::Summary()
{
    return QStringLiteral("Информер новых проектов Tarvolink");
}

QString TDesktopNotifications::Body(int Count, const QString &Newest, bool Markup)
{
    // A service that reads mark-up in the body would take the feed's characters for it.
    return QStringLiteral("Новых проектов: %1").arg(Count) + u'\n' +
           (Markup ? Newest.toHtmlEscaped() : Newest);
}

bool TDesktopNotifications::Announce(int Count, const QString &Newest)
{
    if (!Available()) {
        if (FOwnerKnown || !FBus.isConnected()) {
            return false;
        }
        FWaiting = TWaiting{Count, Newest};
        return true;
    }
    FAnnouncementOut = true;
    FCloseOnAnswer = false;
    Notify(Summary(), Body(Count, Newest, FMarkup), {ShowAction, QStringLiteral("Показать")}, FId,
           FSent, [this](bool Shown, uint Id) {
               FAnnouncementOut = false;
               if (Shown) {
                   FId = Id;
               }
               // Taken away meanwhile: it goes as it came, and a failure no longer matters.
               if (std::exchange(FCloseOnAnswer, false)) {
                   Close();
               } else if (!Shown) {
                   Q_EMIT AnnouncementFailed();
               }
           });
    return true;
}

bool TDesktopNotifications::ShowMessage(const QString &Summary, const QString &Body)
{
    if (!Available()) {
        return false;
    }
    // The click on the message itself is its one action: a service shows no button for it.
    Notify(Summary, FMarkup ? Body.toHtmlEscaped() : Body,
           {DefaultAction, QStringLiteral("Открыть")}, FMessageId, FMessagesSent,
           [this](bool Shown, uint Id) {
               if (Shown) {
                   FMessageId = Id;
               }
           });
    return true;
}

void TDesktopNotifications::Notify(const QString &Summary, const QString &Body,
                                   const QStringList &Actions, uint Replaces, quint64 &Sent,
                                   std::function<void(bool Shown, uint Id)> Answered)
{
    QDBusMessage Notify = Call(QStringLiteral("Notify"));
    QVariantMap Hints;
    Hints.insert(QStringLiteral("desktop-entry"), FDesktopEntry);
    Hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    Notify << FAppName << Replaces << QStringLiteral("tarvolink-notify") << Summary << Body
           << Actions << Hints << -1;
    const quint64 Number = ++Sent;
    AskBus(FBus, Notify, FAnswerMs, this,
           [Number, &Sent, Answered = std::move(Answered)](const QDBusMessage &Reply) {
               if (Number != Sent) {
                   return;
               }
               const QVariant Id = ReplyValue(Reply);
               Answered(Id.isValid(), Id.toUInt());
           });
}

void TDesktopNotifications::Close()
{
    FWaiting.reset();
    if (!Available()) {
        return;
    }
    if (FId == 0) {
        // Its id is still to come: it goes once it is there.
        FCloseOnAnswer = FAnnouncementOut;
        return;
    }
    QDBusMessage Message = Call(QStringLiteral("CloseNotification"));
    Message << FId;
    FId = 0;
    // A replacement on its way replaced this one, which goes now: its answer counts no more.
    ++FSent;
    FAnnouncementOut = false;
    FBus.send(Message);
}

void TDesktopNotifications::OwnerChanged(const QString &NewOwner)
{
    FOwner = NewOwner;
    // A service that comes anew knows none of the notifications of the one before.
    FId = 0;
    FMessageId = 0;
    FMarkup = false;
    if (!NewOwner.isEmpty()) {
        AskCapabilities();
    }
}

void TDesktopNotifications::OwnerKnown()
{
    FOwnerKnown = true;
    if (!FWaiting) {
        return;
    }
    const TWaiting Waiting = *FWaiting;
    FWaiting.reset();
    if (!Announce(Waiting.Count, Waiting.Newest)) {
        Q_EMIT AnnouncementFailed();
    }
}

void TDesktopNotifications::AskCapabilities()
{
    const QString Owner = FOwner;
    AskBus(FBus, Call(QStringLiteral("GetCapabilities")), FAnswerMs, this,
           [this, Owner](const QDBusMessage &Reply) {
               const QVariant Capabilities = ReplyValue(Reply);
               if (Owner == FOwner && Capabilities.isValid()) {
                   FMarkup = Capabilities.toStringList().contains(QStringLiteral("body-markup"));
               }
           });
}

void TDesktopNotifications::ActionInvoked(uint Id, const QString &Key, const QDBusMessage &Signal)
{
    Guarded([&] {
        if (!SentBy(Signal, FOwner) || Id == 0) {
            return;
        }
        if (Id == FId && (Key == ShowAction || Key == DefaultAction)) {
            Q_EMIT ShowRequested();
        } else if (Id == FMessageId && Key == DefaultAction) {
            Q_EMIT MessageClicked();
        }
    });
}

void TDesktopNotifications::NotificationClosed(uint Id, uint, const QDBusMessage &Signal)
{
    Guarded([&] {
        if (!SentBy(Signal, FOwner) || Id == 0) {
            return;
        }
        if (Id == FId) {
            FId = 0;
        }
        if (Id == FMessageId) {
            FMessageId = 0;
        }
    });
}
