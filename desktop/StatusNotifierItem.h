#pragma once

#include "desktop/TrayBusTypes.h"
#include "desktop/TrayIcon.h"

#include <QDBusConnection>

class TDBusMenu;
class TDesktopNotifications;
class TStatusNotifierItemAdaptor;

// The program's own tray item on the session bus, for the trays of the StatusNotifierItem kind
// (KDE Plasma, waybar, GNOME's AppIndicator extension): the object /StatusNotifierItem with
// the interface org.kde.StatusNotifierItem and its menu at /MenuBar (com.canonical.dbusmenu,
// desktop/DBusMenu.h), under the name org.kde.StatusNotifierItem-<pid>-<n>, registered with the
// desktop's org.kde.StatusNotifierWatcher, and again whenever a watcher comes anew.
//
// Its tooltip is the title with the lines as the description below it, which hosts show as
// such; its icon goes as pictures of a few sizes, drawn from the icon. Hosts are told of a
// change of the icon, the tooltip or the status when there is one, never otherwise. A click
// on the item (Activate) is Activated; the host's request for the menu at a place
// (ContextMenu) shows the QMenu there on X11 and is ContextMenuRequested. A message goes to the
// desktop's notification service (org.freedesktop.Notifications).
//
// Nothing here waits for the bus: the name, the registration and the watcher's coming are
// asked for and followed without waiting, and the item is OnTray() once a watcher has taken
// it.
class TStatusNotifierItem : public TTrayIcon
{
    Q_OBJECT
public:
    // How long the bus and the watcher may take to answer.
    static constexpr int DefaultAnswerMs = 5000;
    // The sides of the icon's pictures, in pixels.
    static constexpr int PixmapSides[] = {16, 22, 24, 32, 48, 64};

    // The item on Bus. Id names the program to the host the same in every session; Title is
    // the item's name, which hosts show where they list items. AppName and DesktopEntry go
    // with messages (desktop/DesktopNotifications.h).
    TStatusNotifierItem(const QDBusConnection &Bus, const QString &Id, const QString &Title,
                        const QString &AppName, const QString &DesktopEntry,
                        QObject *Parent = nullptr, int AnswerMs = DefaultAnswerMs);
    ~TStatusNotifierItem() override;
    TStatusNotifierItem(const TStatusNotifierItem &) = delete;
    TStatusNotifierItem &operator=(const TStatusNotifierItem &) = delete;

    void SetIcon(const QIcon &Icon) override;
    QIcon Icon() const override { return FIcon; }
    void SetToolTip(const TTrayToolTip &ToolTip) override;
    TTrayToolTip ToolTip() const override { return FToolTip; }
    void SetMenu(QMenu *Menu) override;
    QMenu *Menu() const override;
    void Show() override;
    void Hide() override;
    bool IsVisible() const override { return FVisible; }
    bool OnTray() const override { return FOnTray; }
    bool ShowMessage(const QString &Title, const QString &Text) override;

    // The name the item has on the bus.
    QString Service() const { return FService; }
    static QString Path() { return QStringLiteral("/StatusNotifierItem"); }
    static QString MenuPath() { return QStringLiteral("/MenuBar"); }

    // What the item's properties read.
    QString Id() const { return FId; }
    QString Title() const { return FTitle; }
    // "Active" while shown, "Passive" otherwise.
    QString Status() const;
    TBusPixmaps Pixmaps() const { return FPixmaps; }
    TBusToolTip BusToolTip() const;

    // Icon's pictures at the sides of PixmapSides, as hosts take them.
    static TBusPixmaps PixmapsOf(const QIcon &Icon);

private:
    friend class TStatusNotifierItemAdaptor;

    // The host's calls.
    void Activate();
    void ContextMenu(const QPoint &Where);

    void RequestName();
    // Registers the item with the watcher; a later try makes an earlier one count no more.
    void Register();
    void WatcherOwnerChanged(const QString &NewOwner);
    void SetOnTray(bool Value);

    QDBusConnection FBus;
    QString FId;
    QString FTitle;
    int FAnswerMs;
    QString FService;
    TStatusNotifierItemAdaptor *FAdaptor;
    TDBusMenu *FMenu;
    TDesktopNotifications *FMessages;
    QIcon FIcon;
    TBusPixmaps FPixmaps;
    TTrayToolTip FToolTip;
    bool FVisible = false;
    bool FOnTray = false;
    bool FExported = false;
    // Whether the bus gave the item its name; without it, the item goes by the connection's
    // own name.
    bool FNamed = false;
    // Whether the bus has answered the request for the name of this showing.
    bool FNameSettled = false;
    // Counts the showings and the registrations: an answer to an older one no longer counts.
    quint64 FShowing = 0;
    quint64 FRegistering = 0;
};
