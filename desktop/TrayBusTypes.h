#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The structures a tray item and its menu exchange with the tray host on the session bus
// (org.kde.StatusNotifierItem, com.canonical.dbusmenu), with their D-Bus forms.

// The tray's watcher on the session bus, where the items register and the hosts are told.
inline const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
inline const QString WatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// One picture of the item's icon, (iiay): Width x Height pixels, row by row, each pixel four
// bytes alpha, red, green, blue (ARGB32 in network byte order), the colours not premultiplied.
struct TBusPixmap
{
    int Width = 0;
    int Height = 0;
    QByteArray Bytes;

    friend bool operator==(const TBusPixmap &, const TBusPixmap &) = default;
};
using TBusPixmaps = QList<TBusPixmap>;

// The item's tooltip, (sa(iiay)ss): an icon by name or pictures, a title and a description
// below it.
struct TBusToolTip
{
    QString IconName;
    TBusPixmaps Pixmaps;
    QString Title;
    QString Description;

    friend bool operator==(const TBusToolTip &, const TBusToolTip &) = default;
};

// A menu item with the items below it, (ia{sv}av): each child is a variant holding its own
// layout.
struct TMenuLayout
{
    int Id = 0;
    QVariantMap Properties;
    QList<TMenuLayout> Children;
};

// The properties of one menu item, (ia{sv}).
struct TMenuItemProperties
{
    int Id = 0;
    QVariantMap Properties;
};

// The names of properties of one menu item that went back to their defaults, (ias).
struct TMenuItemKeys
{
    int Id = 0;
    QStringList Names;
};

// One thing the user did with a menu item, (isvu): "clicked", "hovered", "opened", "closed".
struct TMenuEvent
{
    int Id = 0;
    QString Name;
    QDBusVariant Data;
    uint Timestamp = 0;
};

Q_DECLARE_METATYPE(TBusPixmap)
Q_DECLARE_METATYPE(TBusToolTip)
Q_DECLARE_METATYPE(TMenuLayout)
Q_DECLARE_METATYPE(TMenuItemProperties)
Q_DECLARE_METATYPE(TMenuItemKeys)
Q_DECLARE_METATYPE(TMenuEvent)

QDBusArgument &operator<<(QDBusArgument &Argument, const TBusPixmap &Pixmap);
const QDBusArgument &operator>>(const QDBusArgument &Argument, TBusPixmap &Pixmap);
QDBusArgument &operator<<(QDBusArgument &Argument, const TBusToolTip &ToolTip);
const QDBusArgument &operator>>(const QDBusArgument &Argument, TBusToolTip &ToolTip);
QDBusArgument &operator<<(QDBusArgument &Argument, const TMenuLayout &Layout);
const QDBusArgument &operator>>(const QDBusArgument &Argument, TMenuLayout &Layout);
QDBusArgument &operator<<(QDBusArgument &Argument, const TMenuItemProperties &Item);
const QDBusArgument &operator>>(const QDBusArgument &Argument, TMenuItemProperties &Item);
QDBusArgument &operator<<(QDBusArgument &Argument, const TMenuItemKeys &Item);
const QDBusArgument &operator>>(const QDBusArgument &Argument, TMenuItemKeys &Item);
QDBusArgument &operator<<(QDBusArgument &Argument, const TMenuEvent &Event);
const QDBusArgument &operator>>(const QDBusArgument &Argument, TMenuEvent &Event);

// Makes the structures known to Qt's D-Bus module, once; before any of them is sent or read.
void RegisterTrayBusTypes();
