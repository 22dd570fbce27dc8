#pragma once

#include "desktop/TrayBusTypes.h"

#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QAction;
class QMenu;

// A menu of the program as a tray host shows it in its own way: the actions of a QMenu as
// the items of a menu on the session bus (the interface com.canonical.dbusmenu, which the
// caller puts on the bus with QDBusConnection::ExportAdaptors). Each action is an item, in the
// menu's order, with its label, whether it is enabled and visible; a separator is an item of
// type "separator". The menu itself is item 0, and it has no submenus.
//
// A click in the host's menu triggers the action once the host has had its answer, as a
// click in the QMenu would (so a dialog that the action opens does not hold up the answer).
// When actions come, go or change, the host is told once for the changes of a moment: a new
// layout when the items come or go (LayoutUpdated), the properties that changed otherwise
// (ItemsPropertiesUpdated).
class TDBusMenu : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    explicit TDBusMenu(QObject *Parent = nullptr);
    ~TDBusMenu() override;
    TDBusMenu(const TDBusMenu &) = delete;
    TDBusMenu &operator=(const TDBusMenu &) = delete;

    // The menu whose actions are the items (its owner keeps it); null for none.
    void SetMenu(QMenu *Menu);
    QMenu *Menu() const;

    // The number of the layout: it grows with each change of the items.
    uint Revision() const { return FRevision; }
    // Item Id with the items below it down to Depth levels (all for -1, none for 0), with
    // the properties named in Names (all when empty); none for an unknown item.
    std::optional<TMenuLayout> Layout(int Id, int Depth, const QStringList &Names) const;
    // The properties of item Id named in Names (all when empty); none for an unknown item.
    std::optional<QVariantMap> Properties(int Id, const QStringList &Names) const;
    // The ids of every item, the menu's first.
    QList<int> Ids() const;
    // The user did Name ("clicked"...) with item Id; false for an unknown item.
    bool Event(int Id, const QString &Name);

    // The label of an action's text on the bus: "_" marks the mnemonic, "__" is an
    // underscore, where Qt has "&" and "&&".
    static QString Label(const QString &Text);

Q_SIGNALS:
    // The items came or went: the host reads the layout below Parent again.
    void LayoutUpdated(uint Revision, int Parent);
    // Properties of items changed (Updated, with their new values) or went back to their
    // defaults (Removed).
    void ItemsPropertiesUpdated(const QList<TMenuItemProperties> &Updated,
                                const QList<TMenuItemKeys> &Removed);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The calls from the bus come through the adaptor, whose errors go with the context of
    // the call, which this object holds.
    friend class TDBusMenuAdaptor;

    // The menu's actions now, in its order.
    QList<QAction *> Actions() const;
    QAction *ActionOf(int Id) const;
    QVariantMap PropertiesOf(int Id) const;
    // Gives Action an id, if it has none.
    void Adopt(QAction *Action);
    // Tells the host what changed since it was last told.
    void Tell();

    QPointer<QMenu> FMenu;
    QHash<const QAction *, int> FIds;
    int FNextId = 1;
    uint FRevision = 1;
    // The properties of each item as the host was last told them.
    QHash<int, QVariantMap> FTold;
    bool FLayoutChanged = false;
    QTimer FTell;
};
