#pragma once

#include "desktop/AttentionWatch.h"

// Xfce's do-not-disturb: the notification daemon keeps its switch as the property
// /do-not-disturb of the channel xfce4-notifyd in Xfce's settings store, which the settings
// daemon (org.xfce.Xfconf) serves on the session bus and announces through PropertyChanged
// and PropertyRemoved. A property that is not there is the daemon's default: off.
class TXfceDoNotDisturbWatch : public TBusAttentionSource
{
    Q_OBJECT
public:
    explicit TXfceDoNotDisturbWatch(const QDBusConnection &Bus, QObject *Parent = nullptr,
                                    const TAnswerLimits &Limits = {});

private Q_SLOTS:
    void PropertyChanged(const QString &Channel, const QString &Property, const QDBusVariant &Value,
                         const QDBusMessage &Signal);
    void PropertyRemoved(const QString &Channel, const QString &Property,
                         const QDBusMessage &Signal);

private:
    QDBusMessage Question() const override;
    bool HeldBy(const QVariant &Value) const override;
};
