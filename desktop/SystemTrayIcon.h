#pragma once

#include "desktop/TrayIcon.h"

class QSystemTrayIcon;

// The tray icon through Qt's own, for an XEmbed tray on X11: the tooltip's title and lines go
// as one text, a line each; a message is Qt's balloon beside the icon.
//
// Qt chooses, once per process at the first tray icon made, between such a tray and a tray of
// the StatusNotifierItem kind, and keeps that choice: make this only once an XEmbed tray is
// known to be there and no StatusNotifierItem host is.
class TSystemTrayIcon : public TTrayIcon
{
    Q_OBJECT
public:
    explicit TSystemTrayIcon(QObject *Parent = nullptr);

    void SetIcon(const QIcon &Icon) override;
    QIcon Icon() const override;
    void SetToolTip(const TTrayToolTip &ToolTip) override;
    TTrayToolTip ToolTip() const override { return FToolTip; }
    void SetMenu(QMenu *Menu) override;
    QMenu *Menu() const override;
    void Show() override;
    void Hide() override;
    bool IsVisible() const override;
    bool OnTray() const override { return IsVisible(); }
    bool ShowMessage(const QString &Title, const QString &Text) override;

    // Qt's icon.
    QSystemTrayIcon *QtIcon() const { return FIcon; }

private:
    QSystemTrayIcon *FIcon;
    TTrayToolTip FToolTip;
};
