/*
 * Writes and reads the tray and menu structures in their D-Bus forms. Each reader takes the fields
 * in the order its writer puts them, since order and types make up the signature both ends must
 * agree on. RegisterTrayBusTypes hands these operators to Qt, which then runs them for values
 * inside variants and lists too.
 */
#include "desktop/TrayBusTypes.h"

#include <QDBusMetaType>

QDBusArgument &operator<<(QDBusArgument &Argument, const TBusPixmap &Pixmap)
{
    Argument.beginStructure();
    Argument << Pixmap.Width << Pixmap.Height << Pixmap.Bytes;
    Argument.endStructure();
    return Argument;
}

const QDBusArgument &operator>>(const QDBusArgument &Argument, TBusPixmap &Pixmap)
{
    Argument.beginStructure();
    Argument >> Pixmap.Width >> Pixmap.Height >> Pixmap.Bytes;
    Argument.endStructure();
    return Argument;
}

QDBusArgument &operator<<(QDBusArgument &Argument, const TBusToolTip &ToolTip)
{
    Argument.beginStructure();
    Argument << ToolTip.IconName << ToolTip.Pixmaps << ToolTip.Title << ToolTip.Description;
    Argument.endStructure();
    return Argument;
}

const QDBusArgument &operator>>(const QDBusArgument &Argument, TBusToolTip &ToolTip)
{
    Argument.beginStructure();
    Argument >> ToolTip.IconName >> ToolTip.Pixmaps >> ToolTip.Title >> ToolTip.Description;
    Argument.endStructure();
    return Argument;
}

QDBusArgument &operator<<(QDBusArgument &Argument, const TMenuLayout &Layout)
{
    Argument.beginStructure();
    Argument << Layout.Id << Layout.Properties;
    // The elements are declared as variants because a D-Bus signature cannot contain itself. An
    // item without children still writes an empty array, which keeps the av of the signature.
    Argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const TMenuLayout &Child : Layout.Children) {
        // Marshalling the variant runs this operator again for the child, one level down: a root
        // with items 1 and 2 writes two variants, each holding a full (ia{sv}av).
        Argument << QDBusVariant(QVariant::fromValue(Child));
    }
    Argument.endArray();
    Argument.endStructure();
    return Argument;
}

const QDBusArgument &operator>>(const QDBusArgument &Argument, TMenuLayout &Layout)
{
    Argument.beginStructure();
    Argument >> Layout.Id >> Layout.Properties;
    // Layout may hold children from earlier use, and the loop only appends.
    Layout.Children.clear();
    Argument.beginArray();
    while (!Argument.atEnd()) {
        QDBusVariant Child;
        Argument >> Child;
        // Read from a message the child is still in its D-Bus form; made here, it is not.
        const QVariant Value = Child.variant();
        // The cast runs this reader again on the nested argument. A variant of some unrelated type
        // gives a default layout, with Id 0 and no children.
        Layout.Children.append(Value.metaType() == QMetaType::fromType<QDBusArgument>()
                                   ? qdbus_cast<TMenuLayout>(Value)
                                   : Value.value<TMenuLayout>());
    }
    Argument.endArray();
    Argument.endStructure();
    return Argument;
}

QDBusArgument &operator<<(QDBusArgument &Argument, const TMenuItemProperties &Item)
{
    Argument.beginStructure();
    Argument << Item.Id << Item.Properties;
    Argument.endStructure();
    return Argument;
}

const QDBusArgument &operator>>(const QDBusArgument &Argument, TMenuItemProperties &Item)
{
    Argument.beginStructure();
    Argument >> Item.Id >> Item.Properties;
    Argument.endStructure();
    return Argument;
}

QDBusArgument &operator<<(QDBusArgument &Argument, const TMenuItemKeys &Item)
{
    Argument.beginStructure();
    Argument << Item.Id << Item.Names;
    Argument.endStructure();
    return Argument;
}

const QDBusArgument &operator>>(const QDBusArgument &Argument, TMenuItemKeys &Item)
{
    Argument.beginStructure();
    Argument >> Item.Id >> Item.Names;
    Argument.endStructure();
    return Argument;
}

QDBusArgument &operator<<(QDBusArgument &Argument, const TMenuEvent &Event)
{
    Argument.beginStructure();
    // Data is a QDBusVariant, so the signature stays (isvu) whatever type the value inside has.
    Argument << Event.Id << Event.Name << Event.Data << Event.Timestamp;
    Argument.endStructure();
    return Argument;
}

const QDBusArgument &operator>>(const QDBusArgument &Argument, TMenuEvent &Event)
{
    Argument.beginStructure();
    Argument >> Event.Id >> Event.Name >> Event.Data >> Event.Timestamp;
    Argument.endStructure();
    return Argument;
}

void RegisterTrayBusTypes()
{
    // A local static is initialised once, even with several threads calling, so later calls cost
    // nothing.
    static const bool Registered = [] {
        qDBusRegisterMetaType<TBusPixmap>();
        qDBusRegisterMetaType<TBusPixmaps>();
        qDBusRegisterMetaType<TBusToolTip>();
        // A list is a type of its own to Qt and is registered beside its element; layouts need no
        // list, as children travel as variants.
        qDBusRegisterMetaType<TMenuLayout>();
        qDBusRegisterMetaType<TMenuItemProperties>();
        qDBusRegisterMetaType<QList<TMenuItemProperties>>();
        qDBusRegisterMetaType<TMenuItemKeys>();
        qDBusRegisterMetaType<QList<TMenuItemKeys>>();
        qDBusRegisterMetaType<TMenuEvent>();
        qDBusRegisterMetaType<QList<TMenuEvent>>();
        return true;
    }();
    Q_UNUSED(Registered);
}
