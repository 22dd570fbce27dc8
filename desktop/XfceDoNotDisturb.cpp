/*
 * Turns one property of Xfce's settings store into a held-or-not state for the base class. The
 * constructor subscribes to the property's two signals and then calls Start; Question builds the
 * method call that reads the current value. A changed value goes through HeldBy before it reaches
 * Said, while a removal reports false directly.
 */
#include "desktop/XfceDoNotDisturb.h"

#include "base/Error.h"
#include "desktop/BusCalls.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace {

const QString XfconfService = QStringLiteral("org.xfce.Xfconf");
const QString XfconfPath = QStringLiteral("/org/xfce/Xfconf");
const QString XfconfInterface = QStringLiteral("org.xfce.Xfconf");
const QString NotifydChannel = QStringLiteral("xfce4-notifyd");
const QString DoNotDisturbProperty = QStringLiteral("/do-not-disturb");

} // namespace

TXfceDoNotDisturbWatch::TXfceDoNotDisturbWatch(const QDBusConnection &Bus, QObject *Parent,
                                               const TAnswerLimits &Limits)
    : TBusAttentionSource(Bus, XfconfService, Limits, Parent)
{
    // Without a bus connection nothing is subscribed and Start is not called.
    if (!FBus.isConnected()) {
        return;
    }
    // The bus passes on only the signals of this channel's property.
    FBus.connect(QString(), XfconfPath, XfconfInterface, QStringLiteral("PropertyChanged"),
                 {NotifydChannel, DoNotDisturbProperty}, QStringLiteral("ssv"), this,
                 SLOT(PropertyChanged(QString, QString, QDBusVariant, QDBusMessage)));
    // A removal carries no value, hence the signature "ss" and a slot without a variant.
    FBus.connect(QString(), XfconfPath, XfconfInterface, QStringLiteral("PropertyRemoved"),
                 {NotifydChannel, DoNotDisturbProperty}, QStringLiteral("ss"), this,
                 SLOT(PropertyRemoved(QString, QString, QDBusMessage)));
    // Comes after both subscriptions, so that a change made from here on already has a slot to
    // reach.
    Start();
}

QDBusMessage TXfceDoNotDisturbWatch::Question() const
{
    // A property that is not there is answered with an error, which holds nothing.
    QDBusMessage Message = QDBusMessage::createMethodCall(
        XfconfService, XfconfPath, XfconfInterface, QStringLiteral("GetProperty"));
    // GetProperty takes the channel first, then the property, the same order in which the signals
    // carry them.
    Message << NotifydChannel << DoNotDisturbProperty;
    return Message;
}

bool TXfceDoNotDisturbWatch::HeldBy(const QVariant &Value) const
{
    return IsTruth(Value, true);
}

void TXfceDoNotDisturbWatch::PropertyChanged(const QString &Channel, const QString &Property,
                                             const QDBusVariant &Value, const QDBusMessage &Signal)
{
    Guarded([&] {
        // The subscriptions name no sender, so the signal's origin is tested here, along with its
        // channel and property.
        if (Channel == NotifydChannel && Property == DoNotDisturbProperty && FromService(Signal)) {
            Said(HeldBy(Unwrapped(Value.variant())));
        }
    });
}

void TXfceDoNotDisturbWatch::PropertyRemoved(const QString &Channel, const QString &Property,
                                             const QDBusMessage &Signal)
{
    Guarded([&] {
        if (Channel == NotifydChannel && Property == DoNotDisturbProperty && FromService(Signal)) {
            // No new question is needed: a property that is gone means off.
            Said(false);
        }
    });
}
