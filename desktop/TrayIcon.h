#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

class QMenu;

// The tray icon's tooltip: a title, and the lines that tell more below it.
struct TTrayToolTip
{
    QString Title;
    QStringList Lines;

    // Title and lines, a line each, for a tray that shows a tooltip as one text.
    QString Text() const
    {
        QStringList All{Title};
        All.append(Lines);
        return All.join(u'\n');
    }

    friend bool operator==(const TTrayToolTip &, const TTrayToolTip &) = default;
};

// The program's icon in the desktop's notification area, whichever way the desktop shows it:
// the icon with its tooltip and menu, a message from it, and what the user does with it. An
// implementation stands for one way (an XEmbed tray through Qt, the program's own
// StatusNotifierItem on the session bus), or chooses among them.
//
// Nothing an implementation does waits for the desktop: what the desktop answers comes as
// signals.
class TTrayIcon : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The picture; an icon draws itself at the sizes the tray asks for.
    virtual void SetIcon(const QIcon &Icon) = 0;
    virtual QIcon Icon() const = 0;
    virtual void SetToolTip(const TTrayToolTip &ToolTip) = 0;
    virtual TTrayToolTip ToolTip() const = 0;
    // The menu the icon offers (its owner keeps it); null for none.
    virtual void SetMenu(QMenu *Menu) = 0;
    virtual QMenu *Menu() const = 0;

    // Puts the icon on the tray, as soon as there is one, or takes it off.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Whether the icon is to be on the tray (Show was called last).
    virtual bool IsVisible() const = 0;
    // Whether a tray holds the icon now.
    virtual bool OnTray() const = 0;

    // A message beside the icon, or from the desktop's notification service, with Title over
    // Text; a click on it comes as MessageClicked. False when there is nowhere to show it now.
    virtual bool ShowMessage(const QString &Title, const QString &Text) = 0;

Q_SIGNALS:
    // The user clicked the icon (a double click counts once).
    void Activated();
    // The user asked for the icon's menu at Where, on the screen (the menu, if any, shows
    // there already where the platform lets a program place it).
    void ContextMenuRequested(const QPoint &Where);
    // The user clicked the last message.
    void MessageClicked();
    // OnTray() changed.
    void OnTrayChanged(bool OnTray);
};
