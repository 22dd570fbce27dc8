/*
 * Announces new projects through the desktop's notification service on D-Bus, using asynchronous
 * calls whose answers come back through watchers. The constructor learns who owns the service's
 * name, and OwnerChanged then forgets what belonged to the former owner and asks the new one for
 * its capabilities. Announce sends a notification and keeps the number the service gives it in
 * FId, which later calls use to replace or close it. FSent numbers the requests, so that a late
 * answer to an outdated one is ignored. Signals from the bus count only if they come from the
 * current owner and concern FId.
 */
#include "app/DesktopNotifications.h"

#include "feed/Error.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The one action, and the click on the notification itself, which some services report.
const QString ShowAction = QStringLiteral("show");
const QString DefaultAction = QStringLiteral("default");

QDBusMessage Call(const QString &Method)
{
    QDBusMessage Message = QDBusMessage::createMethodCall(Service, Path, Interface, Method);
    // Keeps the bus from launching a service just for this call; with none running, the call ends
    // in an error.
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
    // Without a bus nothing is watched or asked, so no owner is ever learnt.
    if (!FBus.isConnected()) {
        return;
    }
    // Set up before the owner is asked for below, so that a change in between is not missed.
    auto *Watcher =
        new QDBusServiceWatcher(Service, FBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(Watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &NewOwner) {
                Guarded([this, &NewOwner] { OwnerChanged(NewOwner); });
            });
    // From any sender, so that connecting asks the bus nothing; the slots keep to the
    // service's owner.
    FBus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(ActionInvoked(uint, QString, QDBusMessage)));
    // The QDBusMessage parameter is not part of the signal: Qt fills it with the message itself,
    // from which the slots read the sender.
    FBus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(NotificationClosed(uint, uint, QDBusMessage)));
    // Who owns the service now; its capabilities follow.
    QDBusMessage Owner =
        QDBusMessage::createMethodCall(BusService, QStringLiteral("/org/freedesktop/DBus"),
                                       BusService, QStringLiteral("GetNameOwner"));
    // The answer is the owner's unique name, of the form ":1.42", which its signals carry as their
    // sender.
    Owner << Service;
    auto *Answer = new QDBusPendingCallWatcher(FBus.asyncCall(Owner, FAnswerMs), this);
    connect(Answer, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *Call) {
                Call->deleteLater();
                Guarded([this, Call] {
                    const QDBusMessage Reply = Call->reply();
                    // If the watcher has reported an owner meanwhile, that news is kept and this
                    // answer dropped. An error, as when nobody owns the name, leaves FOwner empty.
                    if (FOwner.isEmpty() && Reply.type() == QDBusMessage::ReplyMessage &&
                        !Reply.arguments().isEmpty()) {
                        OwnerChanged(Reply.arguments().first().toString());
                    }
                });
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

// False means nothing was sent, and the caller has to show the projects itself. True means only
// that the request went out; a refusal or timeout comes later as AnnouncementFailed.
bool TDesktopNotifications::Announce(int Count, const QString &Newest)
{
    if (!Available()) {
        return false;
    }
    QDBusMessage Notify = Call(QStringLiteral("Notify"));
    QVariantMap Hints;
    Hints.insert(QStringLiteral("desktop-entry"), FDesktopEntry);
    // The hint has to travel as a byte; a plain int would go out as a 32-bit integer.
    Hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    // FId asks the service to replace that notification, and 0 asks for a new one. The actions are
    // pairs of key and caption, and -1 leaves the display time to the service.
    Notify << FAppName << FId << QStringLiteral("tarvolink-notify") << Summary()
           << Body(Count, Newest, FMarkup) << QStringList{ShowAction, QStringLiteral("Показать")}
           << Hints << -1;
    // If request 2 goes out before the answer to request 1, that answer finds FSent at 2 and
    // changes nothing.
    const quint64 Number = ++FSent;
    auto *Answer = new QDBusPendingCallWatcher(FBus.asyncCall(Notify, FAnswerMs), this);
    connect(Answer, &QDBusPendingCallWatcher::finished, this,
            [this, Number](QDBusPendingCallWatcher *Call) {
                Call->deleteLater();
                Guarded([this, Number, Call] {
                    const QDBusMessage Reply = Call->reply();
                    if (Reply.type() == QDBusMessage::ReplyMessage &&
                        !Reply.arguments().isEmpty()) {
                        if (Number == FSent) {
                            FId = Reply.arguments().first().toUInt();
                        }
                        return;
                    }
                    // Reached on an error, a timeout or an empty reply; only the latest request
                    // may report its failure.
                    if (Number == FSent) {
                        Q_EMIT AnnouncementFailed();
                    }
                });
            });
    return true;
}

void TDesktopNotifications::Close()
{
    if (FId == 0 || !Available()) {
        return;
    }
    QDBusMessage Message = Call(QStringLiteral("CloseNotification"));
    Message << FId;
    // Cleared at once, without waiting for the service's signal, so a late click is ignored.
    // Raising FSent does the same for an answer still on its way.
    FId = 0;
    ++FSent;
    FBus.asyncCall(Message, FAnswerMs);
}

// NewOwner is empty when the service has left the bus; then there is nobody to ask.
void TDesktopNotifications::OwnerChanged(const QString &NewOwner)
{
    FOwner = NewOwner;
    // A service that comes anew knows none of the notifications of the one before.
    FId = 0;
    // Text goes out unescaped until the new service says that it reads mark-up.
    FMarkup = false;
    if (!NewOwner.isEmpty()) {
        AskCapabilities();
    }
}

void TDesktopNotifications::AskCapabilities()
{
    // The owner at the time of asking is remembered, so that an answer arriving after a change of
    // service does not set FMarkup for the wrong one.
    const QString Owner = FOwner;
    auto *Answer = new QDBusPendingCallWatcher(
        FBus.asyncCall(Call(QStringLiteral("GetCapabilities")), FAnswerMs), this);
    connect(Answer, &QDBusPendingCallWatcher::finished, this,
            [this, Owner](QDBusPendingCallWatcher *Call) {
                Call->deleteLater();
                Guarded([this, &Owner, Call] {
                    const QDBusMessage Reply = Call->reply();
                    if (Owner == FOwner && Reply.type() == QDBusMessage::ReplyMessage &&
                        !Reply.arguments().isEmpty()) {
                        FMarkup = Reply.arguments().first().toStringList().contains(
                            QStringLiteral("body-markup"));
                    }
                });
            });
}

void TDesktopNotifications::ActionInvoked(uint Id, const QString &Key, const QDBusMessage &Signal)
{
    Guarded([&] {
        // Other programs' notifications raise the same signal, so the number must match too. Id 0
        // is refused by itself, because it would equal an FId of 0, which stands for no
        // notification.
        if (FOwner.isEmpty() || Signal.service() != FOwner || Id == 0 || Id != FId ||
            (Key != ShowAction && Key != DefaultAction)) {
            return;
        }
        Q_EMIT ShowRequested();
    });
}

void TDesktopNotifications::NotificationClosed(uint Id, uint, const QDBusMessage &Signal)
{
    Guarded([&] {
        if (!FOwner.isEmpty() && Signal.service() == FOwner && Id != 0 && Id == FId) {
            // The next Announce then asks for a new notification instead of replacing one that is
            // gone. The reason for the closing makes no difference.
            FId = 0;
        }
    });
}
