#pragma once

#include "feed/AnnouncementHold.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusVariant;
class QVariant;

// A service of the desktop on the session bus that says whether the user is not to be
// disturbed. Nothing here waits for the bus: the service is asked without waiting, and its
// answer, its signals and its coming and going arrive as events. A service that is missing,
// answers with an error or does not answer in time does not hold; one that appears later is
// asked then. While a question is out the source holds, so that projects found meanwhile (the
// first poll at start runs at once) wait for the answer.
class TBusAttentionSource : public QObject
{
    Q_OBJECT
public:
    // How long the service may take to answer.
    static constexpr int DefaultAnswerMs = 5000;

    bool Held() const { return FHeld; }

Q_SIGNALS:
    void HeldChanged(bool Held);

protected:
    TBusAttentionSource(const QDBusConnection &Bus, const QString &Service, int AnswerMs,
                        QObject *Parent);

    // Asks the service now; an answer to an earlier question no longer counts. The service is
    // never started for the question.
    void Ask();
    // The service's signal, with its message: only the service's present owner counts.
    bool FromService(const QDBusMessage &Signal) const;
    // What the service's signal said; an answer on the way is older.
    void Said(bool Held);
    // The value in a variant, through every layer of variants around it.
    static QVariant Unwrapped(const QVariant &Value);

    QDBusConnection FBus;

private:
    // The question to the service, and what its answer's value means.
    virtual QDBusMessage Question() const = 0;
    virtual bool HeldBy(const QVariant &Value) const = 0;

    void OwnerChanged(const QString &NewOwner);
    void Tell(bool Held);

    QString FService;
    int FAnswerMs;
    // The unique name of the service's owner; empty while none is known.
    QString FOwner;
    // The number of the last question; answers to older ones are dropped.
    quint64 FAsked = 0;
    bool FHeld = false;
};

// The notification service's do-not-disturb: its property Inhibited, which it announces
// through PropertiesChanged.
class TInhibitedWatch : public TBusAttentionSource
{
    Q_OBJECT
public:
    explicit TInhibitedWatch(const QDBusConnection &Bus, QObject *Parent = nullptr,
                             int AnswerMs = DefaultAnswerMs);

private Q_SLOTS:
    void PropertiesChanged(const QString &Interface, const QVariantMap &Changed,
                           const QStringList &Invalidated, const QDBusMessage &Signal);

private:
    QDBusMessage Question() const override;
    bool HeldBy(const QVariant &Value) const override;
};

// The desktop's setting that shows no notification banners, show-banners of
// org.gnome.desktop.notifications false, read through the settings portal, which announces
// its changes through SettingChanged.
class TBannersWatch : public TBusAttentionSource
{
    Q_OBJECT
public:
    explicit TBannersWatch(const QDBusConnection &Bus, QObject *Parent = nullptr,
                           int AnswerMs = DefaultAnswerMs);

private Q_SLOTS:
    void SettingChanged(const QString &Namespace, const QString &Key, const QDBusVariant &Value,
                        const QDBusMessage &Signal);

private:
    QDBusMessage Question() const override;
    bool HeldBy(const QVariant &Value) const override;
};

// Lets the desktop's wishes hold the announcements of Hold: the notification service's
// do-not-disturb and the banners setting on the session bus, and a full-screen active window
// on an X11 desktop. The watches belong to Owner.
void WatchDesktopAttention(TAnnouncementHold &Hold, QObject *Owner);
