#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
#include <QStringList>
#include <QVariantList>

// A stand-in of a desktop service on a test's bus: a tray host's watcher
// (org.kde.StatusNotifierWatcher) or the notification service (org.freedesktop.Notifications),
// whichever the test puts it on the bus as. It answers the calls the program makes and keeps
// them.
class TStandIn : public QDBusVirtualObject
{
public:
    // The watcher's answer whether a host is registered; no answer at all when Silent.
    bool HostRegistered = true;
    bool Silent = false;
    // The items registered with the watcher, as their programs named them, and who did.
    QStringList Registered;
    QStringList RegisteredBy;
    // The notification service refuses every notification.
    bool Refuse = false;
    QStringList Capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    QList<QVariantList> Notified;
    QList<uint> Closed;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &Message, const QDBusConnection &Connection) override
    {
        if (Silent) {
            return true;
        }
        const QString Member = Message.member();
        if (Member == u"Get") {
            Connection.send(Message.createReply(QVariant::fromValue(QDBusVariant(HostRegistered))));
        } else if (Member == u"RegisterStatusNotifierItem") {
            Registered.append(Message.arguments().value(0).toString());
            RegisteredBy.append(Message.service());
            Connection.send(Message.createReply());
        } else if (Member == u"GetCapabilities") {
            Connection.send(Message.createReply(Capabilities));
        } else if (Member == u"Notify") {
            if (Refuse) {
                Connection.send(Message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("no")));
                return true;
            }
            Notified.append(Message.arguments());
            const uint Replaces = Message.arguments().value(1).toUInt();
            Connection.send(
                Message.createReply(Replaces != 0 ? Replaces : uint(100 + Notified.size())));
        } else if (Member == u"CloseNotification") {
            Closed.append(Message.arguments().value(0).toUInt());
            Connection.send(Message.createReply());
        } else {
            return false;
        }
        return true;
    }
};
