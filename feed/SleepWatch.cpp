/*
 * Subscribes to the sleep signal at construction and passes on only its false value, as Woke.
 */
#include "feed/SleepWatch.h"

TSleepWatch::TSleepWatch(const QDBusConnection &Bus, QObject *Parent) : QObject(Parent)
{
    if (!Bus.isConnected()) {
        return;
    }
    // connect is not const, so it runs on a copy that shares the same connection.
    QDBusConnection(Bus).connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(PrepareForSleep(bool)));
}

void TSleepWatch::PrepareForSleep(bool Sleeping)
{
    if (!Sleeping) {
        Q_EMIT Woke();
    }
}
