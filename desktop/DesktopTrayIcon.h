#pragma once

#include "desktop/TrayIcon.h"

#include <QPointer>

class TStatusNotifierItem;
class TSystemTrayIcon;
class TTrayHostWatch;

// The program's tray icon on whichever tray the desktop has, as trays come and go
// (desktop/TrayHostWatch.h): where a StatusNotifierItem host is there (KDE Plasma, waybar, GNOME's
// AppIndicator extension), the program's own item on the session bus
// (desktop/StatusNotifierItem.h); otherwise, where an XEmbed tray is there, Qt's tray icon
// (desktop/SystemTrayIcon.h). Each is made when it is first needed, so that Qt makes its choice
// of a tray only once an XEmbed tray is there. Until a tray comes the icon shows nowhere.
//
// The icon, the tooltip and the menu go to each way made, so that a change of the tray shows
// the same at once; what the user does comes from the way that shows the icon now.
class TDesktopTrayIcon : public TTrayIcon
{
    Q_OBJECT
public:
    // How the icon shows now.
    enum class TWay
    {
        Nowhere,
        StatusNotifierItem,
        XEmbed,
    };

    // The icon on the trays Hosts sees (it becomes this icon's), named Title where a tray
    // names its items; with no Hosts it never shows.
    TDesktopTrayIcon(TTrayHostWatch *Hosts, const QString &Title, QObject *Parent = nullptr);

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

    TWay Way() const;
    // The ways made so far; null until needed.
    TStatusNotifierItem *Item() const { return FItem; }
    TSystemTrayIcon *XEmbedIcon() const { return FXEmbed; }

private:
    // Shows the icon the way the trays there now ask for.
    void Choose();
    // Gives a way made just now what the icon shows and follows what it tells.
    void Adopt(TTrayIcon *Way);
    void FollowOnTray();
    QList<TTrayIcon *> Ways() const;

    TTrayHostWatch *FHosts;
    QString FTitle;
    TStatusNotifierItem *FItem = nullptr;
    TSystemTrayIcon *FXEmbed = nullptr;
    TTrayIcon *FCurrent = nullptr;
    QIcon FIcon;
    TTrayToolTip FToolTip;
    QPointer<QMenu> FMenu;
    bool FVisible = false;
    bool FOnTray = false;
};
