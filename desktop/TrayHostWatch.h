#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;

// Tells whether the desktop has a notification area for the tray icon, and when one comes.
// Qt decides once per process, at the first tray icon made (or the first question whether a
// tray is there), whether the icon goes to a StatusNotifierItem host on the session bus or to
// an XEmbed tray on the X server, and never looks again: an icon made before any tray exists
// never shows where only a StatusNotifierItem host comes later (and on Wayland Qt warns of an
// X11 signal it cannot reach). So the program makes its icon only once this watch says a tray
// is there.
//
// Either kind counts:
// - a StatusNotifierItem host: org.kde.StatusNotifierWatcher on the session bus, with its
//   IsStatusNotifierHostRegistered true (Qt asks the same);
// - on X11, an XEmbed tray: the owner of the selection _NET_SYSTEM_TRAY_S<screen>, which a
//   tray announces with a MANAGER message to the root window when it takes it.
// Nothing here waits for the bus or the X server: questions go out without waiting, and their
// answers, the watcher's coming and going and the tray's announcement arrive as events.
class TTrayHostWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // How long the watcher may take to answer.
    static constexpr int DefaultAnswerMs = 5000;

    // The watch on the session bus and, where the program runs on X11, on Qt's X connection.
    static TTrayHostWatch *ForThisDesktop(QObject *Parent);

    // Watches Bus (which may be unconnected) and, with an X connection, the tray selection of
    // the screen with root window Root, ScreenNumber its number.
    TTrayHostWatch(const QDBusConnection &Bus, xcb_connection_t *X11, std::uint32_t Root,
                   int ScreenNumber, QObject *Parent = nullptr, int AnswerMs = DefaultAnswerMs);
    // Watches Bus alone.
    explicit TTrayHostWatch(const QDBusConnection &Bus, QObject *Parent = nullptr,
                            int AnswerMs = DefaultAnswerMs)
        : TTrayHostWatch(Bus, nullptr, 0, 0, Parent, AnswerMs)
    {}
    TTrayHostWatch(const TTrayHostWatch &) = delete;
    TTrayHostWatch &operator=(const TTrayHostWatch &) = delete;

    // Whether a tray of either kind is there now.
    bool Present() const { return FItemHost || FXEmbedTray; }
    // Whether a StatusNotifierItem host is there, and whether an XEmbed tray is.
    bool ItemHost() const { return FItemHost; }
    bool XEmbedTray() const { return FXEmbedTray; }
    // The session bus watched, where an item for the host goes.
    QDBusConnection Bus() const { return FBus; }

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *Result) override;

Q_SIGNALS:
    // Present() changed.
    void PresentChanged(bool Present);
    // ItemHost() or XEmbedTray() changed.
    void TraysChanged();

private Q_SLOTS:
    void HostRegistered(const QDBusMessage &Signal);

private:
    void WatcherOwnerChanged(const QString &NewOwner);
    // Asks the watcher whether a host is registered; an older question no longer counts.
    void AskWatcher();
    void ReadTrayOwner();
    void Set(bool &Kind, bool Value);

    QDBusConnection FBus;
    int FAnswerMs;
    QString FWatcherOwner;
    quint64 FAsked = 0;
    bool FItemHost = false;

    xcb_connection_t *FX11;
    std::uint32_t FRoot;
    std::uint32_t FTraySelection = 0;
    std::uint32_t FManagerAtom = 0;
    bool FXEmbedTray = false;
};
