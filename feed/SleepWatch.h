#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the machine wakes from sleep: the login manager's PrepareForSleep signal with
// false, on the system bus. Without that bus or the login manager (a container, another init
// system) it never reports, and says nothing.
class TSleepWatch : public QObject
{
    Q_OBJECT
public:
    explicit TSleepWatch(const QDBusConnection &Bus, QObject *Parent = nullptr);

Q_SIGNALS:
    void Woke();

private Q_SLOTS:
    void PrepareForSleep(bool Sleeping);
};
