#include "desktop/BusCalls.h"

#include "base/Error.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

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
    if (!Bus.isConnected()) {
        return;
    }
    auto *Answer = new QDBusPendingCallWatcher(Bus.asyncCall(Call, AnswerMs), Context);
    QObject::connect(Answer, &QDBusPendingCallWatcher::finished, Context,
                     [Answered = std::move(Answered)](QDBusPendingCallWatcher *Pending) {
                         Pending->deleteLater();
                         Guarded([&] { Answered(Pending->reply()); });
                     });
}
