#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDBusMessage;

// The announcement of new projects through the desktop's notification service
// (org.freedesktop.Notifications), for a desktop where the pop-up would take the keyboard when
// it comes up by itself (native Wayland). One notification stands for the projects not yet
// seen: each announcement replaces the one before instead of stacking another, and its one
// action "Показать" asks for the pop-up.
//
// Nothing here waits for the bus: the service's owner is followed through the bus's signals,
// a notification is sent without waiting, and its answer comes as an event. A service that is
// missing, that refuses a notification or that does not answer in time is no service: the
// caller then shows the pop-up as it would without one.
class TDesktopNotifications : public QObject
{
    Q_OBJECT
public:
    // How long the service may take to answer.
    static constexpr int DefaultAnswerMs = 5000;

    // AppName is the program's name as the service shows it; DesktopEntry the name of its
    // menu entry without ".desktop", which the service may use for the icon and the settings.
    TDesktopNotifications(const QDBusConnection &Bus, const QString &AppName,
                          const QString &DesktopEntry, QObject *Parent = nullptr,
                          int AnswerMs = DefaultAnswerMs);

    // Whether the service is on the bus now, as far as the bus has told.
    bool Available() const { return !FOwner.isEmpty(); }

    // Announces Count new projects, Newest the title of the newest one: title "Информер
    // новых проектов Tarvolink", body "Новых проектов: N" and the title on a line of its own.
    // It replaces the notification shown before, if it is still there. False when no service
    // is there: nothing was sent. Until the bus has told whether the service is there (a
    // moment after this was made), the announcement waits for that answer, the last one
    // alone: it then goes out, or, with no service, AnnouncementFailed tells of it.
    bool Announce(int Count, const QString &Newest);
    // Takes the notification off the screen (the user has seen the projects another way).
    void Close();

    // A message of its own beside the announcements, Summary over Body, as a tray icon
    // gives one: a click on it comes as MessageClicked. It replaces the message shown before,
    // if that is still there. False when no service is there: nothing was sent.
    bool ShowMessage(const QString &Summary, const QString &Body);

    // The id the service gave the notification on screen; 0 for none.
    uint Shown() const { return FId; }

    // The texts of a notification, as sent.
    static QString Summary();
    static QString Body(int Count, const QString &Newest, bool Markup);

Q_SIGNALS:
    // The user chose "Показать" on the notification.
    void ShowRequested();
    // An announcement did not reach the service (it refused it, left or did not answer): the
    // caller shows the pop-up in its place.
    void AnnouncementFailed();
    // The user clicked the message.
    void MessageClicked();

private Q_SLOTS:
    void ActionInvoked(uint Id, const QString &Key, const QDBusMessage &Signal);
    void NotificationClosed(uint Id, uint Reason, const QDBusMessage &Signal);

private:
    void OwnerChanged(const QString &NewOwner);
    // The bus has told whether the service is there: an announcement that waited goes out.
    void OwnerKnown();
    void AskCapabilities();
    // Sends Notify with these texts and actions, in place of notification Replaces; Answered
    // gets whether the service took it and the service's number for it, unless a later one
    // was sent meanwhile (counted in Sent).
    void Notify(const QString &Summary, const QString &Body, const QStringList &Actions,
                uint Replaces, quint64 &Sent, std::function<void(bool Shown, uint Id)> Answered);

    QDBusConnection FBus;
    QString FAppName;
    QString FDesktopEntry;
    int FAnswerMs;
    // The unique name of the service's owner; empty while none is known.
    QString FOwner;
    bool FOwnerKnown = false;
    // The announcement that waits for the bus to tell whether the service is there.
    struct TWaiting
    {
        int Count = 0;
        QString Newest;
    };
    std::optional<TWaiting> FWaiting;
    bool FMarkup = false;
    uint FId = 0;
    // The number of the last announcement; answers to older ones no longer count.
    quint64 FSent = 0;
    // The last announcement waits for its answer; it is to be taken away once that comes.
    bool FAnnouncementOut = false;
    bool FCloseOnAnswer = false;
    // The same for the message.
    uint FMessageId = 0;
    quint64 FMessagesSent = 0;
};
