#pragma once

#include "feed/AnnouncementHold.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

class QDBusMessage;
class QDBusVariant;
class QVariant;

// How long a service of the desktop may take to answer a watch's question.
struct TAnswerLimits
{
    // The first question of all holds until its answer comes, this long at most: the first
    // poll at start runs at once, and what it finds waits for the answer rather than being
    // announced just before a do-not-disturb answer comes.
    int FirstHoldMs = 5000;
    // A question stays out this long: its answer counts until then, however late it comes,
    // and no other question goes out meanwhile. A question given up counts as no answer.
    int GiveUpMs = 25000;
};

// A service of the desktop on the session bus that says whether the user is not to be
// disturbed. Nothing here waits for the bus: the service is asked without waiting, and its
// answer, its signals and its coming and going arrive as events. Its owner is learned from
// the bus itself, so that its signals count whether or not it ever answers a question.
//
// A service that is missing, answers with an error or gives no answer does not hold; one that
// appears later is asked then. One question at most is out at a time: a signal that asks for
// another while one is out is answered by one more question once the first is back. While a
// later question is out, the last answer stands.
class TBusAttentionSource : public QObject
{
    Q_OBJECT
public:
    bool Held() const { return FHeld; }
    // A question to the service is out.
    bool Asking() const { return FAsking; }

Q_SIGNALS:
    void HeldChanged(bool Held);

protected:
    TBusAttentionSource(const QDBusConnection &Bus, const QString &Service,
                        const TAnswerLimits &Limits, QObject *Parent);

    // Learns the service's owner from the bus and asks the first question; the source of a
    // kind calls it once it follows the service's signals.
    void Start();
    // Asks the service now, or, while a question is out, once it is back. The service is
    // never started for the question.
    void Ask();
    // The service's signal, with its message: only the service's present owner counts.
    bool FromService(const QDBusMessage &Signal) const;
    // What the service's signal said; an answer on the way is older.
    void Said(bool Held);

    QDBusConnection FBus;

private:
    // The question to the service, and what its answer's value means.
    virtual QDBusMessage Question() const = 0;
    virtual bool HeldBy(const QVariant &Value) const = 0;

    void LearnOwner();
    void OwnerChanged(const QString &NewOwner);
    void Answered(quint64 Number, const QDBusMessage &Reply);
    void EndFirstHold();
    void Tell();

    QString FService;
    TAnswerLimits FLimits;
    // The unique name of the service's owner; empty while none is known.
    QString FOwner;
    // The owner changed since the bus was asked for it: the bus's answer is older.
    bool FOwnerChanged = false;
    // The number of the last question, and of the one whose answer still counts (0: none).
    quint64 FAsked = 0;
    quint64 FCounts = 0;
    bool FAsking = false;
    // A signal asked for another question while one was out.
    bool FAskAgain = false;
    // What the service's last answer or signal said.
    bool FSaid = false;
    // The first question of all is out, within its limit.
    bool FFirstHold = false;
    QTimer FFirstLimit;
    bool FHeld = false;
};

// The notification service's do-not-disturb: its property Inhibited, which it announces
// through PropertiesChanged, as KDE Plasma has it.
class TInhibitedWatch : public TBusAttentionSource
{
    Q_OBJECT
public:
    explicit TInhibitedWatch(const QDBusConnection &Bus, QObject *Parent = nullptr,
                             const TAnswerLimits &Limits = {});

private Q_SLOTS:
    void PropertiesChanged(const QString &Interface, const QVariantMap &Changed,
                           const QStringList &Invalidated, const QDBusMessage &Signal);

private:
    QDBusMessage Question() const override;
    bool HeldBy(const QVariant &Value) const override;
};

// The desktop's setting that shows no notification banners, show-banners of
// org.gnome.desktop.notifications false, read through the settings portal, which announces
// its changes through SettingChanged. The way to the setting from a sandbox; outside one,
// desktop/GnomeBanners.h reads it where the desktop keeps it.
class TBannersWatch : public TBusAttentionSource
{
    Q_OBJECT
public:
    explicit TBannersWatch(const QDBusConnection &Bus, QObject *Parent = nullptr,
                           const TAnswerLimits &Limits = {});

private Q_SLOTS:
    void SettingChanged(const QString &Namespace, const QString &Key, const QDBusVariant &Value,
                        const QDBusMessage &Signal);

private:
    QDBusMessage Question() const override;
    bool HeldBy(const QVariant &Value) const override;
};

// Lets the desktop's wishes hold the announcements of Hold: the notification service's
// do-not-disturb, the banners setting (where the desktop keeps it, and through the portal),
// the notification daemon's switch in Xfce's settings, and a full-screen active window on an
// X11 desktop. The watches belong to Owner; the services on the bus answer within Limits.
void WatchDesktopAttention(TAnnouncementHold &Hold, QObject *Owner,
                           const TAnswerLimits &Limits = {});
