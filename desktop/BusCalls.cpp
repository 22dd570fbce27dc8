/*
 * Sends D-Bus calls without blocking and takes replies and signals apart. AskBus carries the
 * calls; AskOwner builds on it with CallToBus and ReplyValue. Watchers are children of the
 * caller's Context, so once it is destroyed no callback runs.
 */
#include "desktop/BusCalls.h"

#include "base/Error.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

void FollowOwner(const QDBusConnection &Bus, const QString &Service, QObject *Context,
                 std::function<void(const QString &NewOwner)> Changed)
{
    if (!Bus.isConnected()) {
        return;
    }
    auto *Watcher =
        new QDBusServiceWatcher(Service, Bus, QDBusServiceWatcher::WatchForOwnerChange, Context);
    QObject::connect(
        Watcher, &QDBusServiceWatcher::serviceOwnerChanged, Context,
        [Changed = std::move(Changed)](const QString &, const QString &, const QString &NewOwner) {
            Guarded([&] { Changed(NewOwner); });
        });
}

void AskBus(const QDBusConnection &Bus, const QDBusMessage &Call, int AnswerMs, QObject *Context,
            std::function<void(const QDBusMessage &Reply)> Answered)
{
    // Answered is not called in this case, so a caller that waits for it must check the connection
    // first.
    if (!Bus.isConnected()) {
        return;
    }
    auto *Answer = new QDBusPendingCallWatcher(Bus.asyncCall(Call, AnswerMs), Context);
    QObject::connect(Answer, &QDBusPendingCallWatcher::finished, Context,
                     [Answered = std::move(Answered)](QDBusPendingCallWatcher *Pending) {
                         // Deferred, because Pending is still emitting its signal and is read on
                         // the next line.
                         Pending->deleteLater();
                         Guarded([&] { Answered(Pending->reply()); });
                     });
}

void AskOwner(const QDBusConnection &Bus, const QString &Service, int AnswerMs, QObject *Context,
              std::function<void(const QString &Owner)> Answered)
{
    AskBus(Bus, CallToBus(QStringLiteral("GetNameOwner"), Service), AnswerMs, Context,
           [Answered = std::move(Answered)](const QDBusMessage &Reply) {
               // An error, such as for a name without an owner, arrives as an empty string.
               Answered(ReplyValue(Reply).toString());
           });
}

QDBusMessage CallToBus(const QString &Method, const QString &Name)
{
    QDBusMessage Message = QDBusMessage::createMethodCall(BusService, BusPath, BusService, Method);
    Message << Name;
    return Message;
}

QVariant ReplyValue(const QDBusMessage &Reply)
{
    // An error message can carry its text as the first argument, which must not pass for a value.
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty()) {
        return {};
    }
    return Unwrapped(Reply.arguments().first());
}

QVariant Unwrapped(const QVariant &Value)
{
    QVariant Inner = Value;
    // A boolean inside two variants comes out as the boolean; a value that is not wrapped is
    // returned as it is.
    while (Inner.metaType() == QMetaType::fromType<QDBusVariant>()) {
        Inner = qvariant_cast<QDBusVariant>(Inner).variant();
    }
    return Inner;
}

bool IsTruth(const QVariant &Value, bool Wanted)
{
    // The type is checked first, so an invalid value matches neither true nor false.
    return Value.metaType() == QMetaType::fromType<bool>() && Value.toBool() == Wanted;
}

QString AnsweredBy(const QDBusMessage &Reply)
{
    const QString From = Reply.service();
    // The bus itself replies when it cannot deliver a call, and that says nothing about the
    // service's owner.
    return From == BusService ? QString() : From;
}

bool SentBy(const QDBusMessage &Signal, const QString &Owner)
{
    // Without the first check, an unknown owner would match a signal that has no sender.
    return !Owner.isEmpty() && Signal.service() == Owner;
}
