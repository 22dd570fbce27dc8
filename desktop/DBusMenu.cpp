/*
 * Shows the actions of a QMenu to a tray host as a flat menu on the bus. Calls arrive at the
 * adaptor, which answers them from TDBusMenu's lookups; these read the QMenu afresh each time and
 * find items by the ids in FIds. In the other direction, the event filter notes changes of the
 * menu and starts a timer, and Tell then compares the items with FTold and emits signals that the
 * adaptor passes on. An action needs its id from Adopt before anything looks it up, because 0
 * stands for the menu itself.
 */
#include "desktop/DBusMenu.h"

#include "base/Error.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusAbstractAdaptor>
#include <QDBusError>
#include <QGuiApplication>
#include <QMenu>

namespace {

const QString LabelKey = QStringLiteral("label");
const QString EnabledKey = QStringLiteral("enabled");
const QString VisibleKey = QStringLiteral("visible");
const QString TypeKey = QStringLiteral("type");
const QString ChildrenDisplay = QStringLiteral("children-display");

// Names that Properties lacks are left out without an error: asking a separator for "label" and
// "type" gives "type" alone.
QVariantMap Chosen(const QVariantMap &Properties, const QStringList &Names)
{
    if (Names.isEmpty()) {
        return Properties;
    }
    QVariantMap Kept;
    for (const QString &Name : Names) {
        if (const auto Found = Properties.constFind(Name); Found != Properties.constEnd()) {
            Kept.insert(Name, *Found);
        }
    }
    return Kept;
}

} // namespace

// The menu's face on the bus: the methods, properties and signals of com.canonical.dbusmenu.
class TDBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"com.canonical.dbusmenu\">\n"
                "    <property name=\"Version\" type=\"u\" access=\"read\"/>\n"
                "    <property name=\"TextDirection\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>\n"
                "    <method name=\"GetLayout\">\n"
                "      <arg name=\"parentId\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"recursionDepth\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>\n"
                "      <arg name=\"revision\" type=\"u\" direction=\"out\"/>\n"
                "      <arg name=\"layout\" type=\"(ia{sv}av)\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetGroupProperties\">\n"
                "      <arg name=\"ids\" type=\"ai\" direction=\"in\"/>\n"
                "      <arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>\n"
                "      <arg name=\"properties\" type=\"a(ia{sv})\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetProperty\">\n"
                "      <arg name=\"id\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Event\">\n"
                "      <arg name=\"id\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"eventId\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"data\" type=\"v\" direction=\"in\"/>\n"
                "      <arg name=\"timestamp\" type=\"u\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"EventGroup\">\n"
                "      <arg name=\"events\" type=\"a(isvu)\" direction=\"in\"/>\n"
                "      <arg name=\"idErrors\" type=\"ai\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"AboutToShow\">\n"
                "      <arg name=\"id\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"needUpdate\" type=\"b\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"AboutToShowGroup\">\n"
                "      <arg name=\"ids\" type=\"ai\" direction=\"in\"/>\n"
                "      <arg name=\"updatesNeeded\" type=\"ai\" direction=\"out\"/>\n"
                "      <arg name=\"idErrors\" type=\"ai\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <signal name=\"ItemsPropertiesUpdated\">\n"
                "      <arg name=\"updatedProps\" type=\"a(ia{sv})\" direction=\"out\"/>\n"
                "      <arg name=\"removedProps\" type=\"a(ias)\" direction=\"out\"/>\n"
                "    </signal>\n"
                "    <signal name=\"LayoutUpdated\">\n"
                "      <arg name=\"revision\" type=\"u\" direction=\"out\"/>\n"
                "      <arg name=\"parent\" type=\"i\" direction=\"out\"/>\n"
                "    </signal>\n"
                "    <signal name=\"ItemActivationRequested\">\n"
                "      <arg name=\"id\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"timestamp\" type=\"u\" direction=\"out\"/>\n"
                "    </signal>\n"
                "  </interface>\n")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

public:
    // Menu is also the adaptor's parent and so deletes it, which is why the plain pointer FMenu
    // does not outlive its object.
    explicit TDBusMenuAdaptor(TDBusMenu *Menu) : QDBusAbstractAdaptor(Menu), FMenu(Menu)
    {
        // Only signals of the adaptor itself reach the bus, so the menu's signals are repeated
        // through its own of the same names.
        connect(Menu, &TDBusMenu::LayoutUpdated, this, &TDBusMenuAdaptor::LayoutUpdated);
        connect(Menu, &TDBusMenu::ItemsPropertiesUpdated, this,
                &TDBusMenuAdaptor::ItemsPropertiesUpdated);
    }

    // The version of the interface this menu speaks.
    uint Version() const { return 3; }
    QString TextDirection() const
    {
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                     : QStringLiteral("ltr");
    }
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

public Q_SLOTS:
    // The return value is the first out argument, the revision, and Layout the second.
    uint GetLayout(int ParentId, int RecursionDepth, const QStringList &PropertyNames,
                   TMenuLayout &Layout)
    {
        Guarded([&] {
            if (const auto Found = FMenu->Layout(ParentId, RecursionDepth, PropertyNames)) {
                Layout = *Found;
            } else {
                Unknown(ParentId);
            }
        });
        // Between a change of the menu and the next Tell, the layout already has the new items
        // while the revision is still the old one. The LayoutUpdated that follows carries a higher
        // number, so the host can see that it must read again.
        return FMenu->Revision();
    }

    QList<TMenuItemProperties> GetGroupProperties(const QList<int> &Ids,
                                                  const QStringList &PropertyNames)
    {
        QList<TMenuItemProperties> Items;
        Guarded([&] {
            // An empty Ids asks for all items, the menu's own item 0 included. Unknown ids are
            // left out of the answer and cause no error, unlike in GetProperty.
            for (const int Id : Ids.isEmpty() ? FMenu->Ids() : Ids) {
                if (const auto Found = FMenu->Properties(Id, PropertyNames)) {
                    Items.append({Id, *Found});
                }
            }
        });
        return Items;
    }

    QDBusVariant GetProperty(int Id, const QString &Name)
    {
        QDBusVariant Value;
        Guarded([&] {
            const auto Found = FMenu->Properties(Id, {Name});
            if (!Found) {
                // An unknown item and a known item without the property get different messages;
                // asking a separator for "label" is the second case.
                Unknown(Id);
            } else if (!Found->contains(Name)) {
                FMenu->sendErrorReply(
                    QDBusError::InvalidArgs,
                    QStringLiteral("The item %1 has no property %2").arg(Id).arg(Name));
            } else {
                Value.setVariant(Found->value(Name));
            }
        });
        return Value;
    }

    // The event's data and timestamp play no part: the id and the event's name decide alone.
    void Event(int Id, const QString &EventId, const QDBusVariant &, uint)
    {
        Guarded([&] {
            if (!FMenu->Event(Id, EventId)) {
                Unknown(Id);
            }
        });
    }

    // One unknown id does not stop the others: each event is handled in turn, and the unknown ids
    // go back in the answer.
    QList<int> EventGroup(const QList<TMenuEvent> &Events)
    {
        QList<int> IdErrors;
        Guarded([&] {
            for (const TMenuEvent &Each : Events) {
                if (!FMenu->Event(Each.Id, Each.Name)) {
                    IdErrors.append(Each.Id);
                }
            }
        });
        return IdErrors;
    }

    // The items never change on their way to the screen: the host need not read them again.
    bool AboutToShow(int Id)
    {
        Guarded([&] {
            // The properties themselves are not used; the call only tells whether the item exists.
            if (!FMenu->Properties(Id, {})) {
                Unknown(Id);
            }
        });
        return false;
    }

    // The returned list, the items needing an update, is empty for the reason given at
    // AboutToShow; IdErrors collects the unknown ids.
    QList<int> AboutToShowGroup(const QList<int> &Ids, QList<int> &IdErrors)
    {
        Guarded([&] {
            for (const int Id : Ids) {
                if (!FMenu->Properties(Id, {})) {
                    IdErrors.append(Id);
                }
            }
        });
        return {};
    }

Q_SIGNALS:
    void ItemsPropertiesUpdated(const QList<TMenuItemProperties> &UpdatedProps,
                                const QList<TMenuItemKeys> &RemovedProps);
    void LayoutUpdated(uint Revision, int Parent);
    void ItemActivationRequested(int Id, uint Timestamp);

private:
    // Works only during a call from the bus, as the error answers the message in FMenu's context.
    // Sending it also stops Qt from sending the slot's return values as a normal reply, so callers
    // may simply return afterwards.
    void Unknown(int Id)
    {
        FMenu->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu item %1").arg(Id));
    }

    TDBusMenu *FMenu;
};

TDBusMenu::TDBusMenu(QObject *Parent) : QObject(Parent)
{
    RegisterTrayBusTypes();
    new TDBusMenuAdaptor(this);
    // With a single shot of 0 ms, Tell runs when control is back in the event loop. Starting the
    // timer again while it waits does not add a second run, so adding ten actions in a row leads
    // to one signal.
    FTell.setSingleShot(true);
    FTell.setInterval(0);
    connect(&FTell, &QTimer::timeout, this, [this] { Guarded([this] { Tell(); }); });
}

TDBusMenu::~TDBusMenu()
{
    // FMenu is a QPointer and turns null by itself if the menu was destroyed first.
    if (FMenu) {
        FMenu->removeEventFilter(this);
    }
}

void TDBusMenu::SetMenu(QMenu *Menu)
{
    if (Menu == FMenu) {
        return;
    }
    if (FMenu) {
        FMenu->removeEventFilter(this);
    }
    FMenu = Menu;
    // FNextId is not set back, so ids are not used twice: if the old menu had items 1 to 3, the
    // new one starts at 4. A late click on an old item then finds no action instead of hitting a
    // new one.
    FIds.clear();
    if (FMenu) {
        FMenu->installEventFilter(this);
        for (QAction *Action : Actions()) {
            Adopt(Action);
        }
    }
    // Set even when the new menu is null or empty, so that the host drops the items it had.
    FLayoutChanged = true;
    FTell.start();
}

QMenu *TDBusMenu::Menu() const
{
    return FMenu;
}

// Goes through the text once: "&Save_as && quit" becomes "_Save__as & quit".
QString TDBusMenu::Label(const QString &Text)
{
    QString Result;
    Result.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar Character = Text.at(I);
        if (Character == u'_') {
            // Doubled, since a single underscore would be taken for the mnemonic's mark.
            Result += QStringLiteral("__");
        } else if (Character == u'&' && I + 1 < Text.size() && Text.at(I + 1) == u'&') {
            Result += u'&';
            // Skips the second "&" of the pair, which would otherwise be read as a mnemonic of its
            // own.
            ++I;
        } else if (Character == u'&') {
            Result += u'_';
        } else {
            Result += Character;
        }
    }
    return Result;
}

QList<QAction *> TDBusMenu::Actions() const
{
    return FMenu ? FMenu->actions() : QList<QAction *>();
}

// FIds.value gives 0 for an action without an id, so callers deal with 0 before they ask. Null
// means that no action now in the menu has this id.
QAction *TDBusMenu::ActionOf(int Id) const
{
    for (QAction *Action : Actions()) {
        if (FIds.value(Action) == Id) {
            return Action;
        }
    }
    return nullptr;
}

QList<int> TDBusMenu::Ids() const
{
    QList<int> All{0};
    for (const QAction *Action : Actions()) {
        All.append(FIds.value(Action));
    }
    return All;
}

// Id has to be 0 or the id of an action now in the menu, as Action is used unchecked. Properties
// makes sure of it first; Layout and Tell take their ids from the menu's present actions.
QVariantMap TDBusMenu::PropertiesOf(int Id) const
{
    if (Id == 0) {
        return {{ChildrenDisplay, QStringLiteral("submenu")}};
    }
    const QAction *Action = ActionOf(Id);
    QVariantMap Properties;
    // A separator has neither label nor enabled state. An action that turns into one therefore
    // loses these two keys, which Tell reports as removed, and gains "type", reported as updated.
    if (Action->isSeparator()) {
        Properties.insert(TypeKey, QStringLiteral("separator"));
    } else {
        Properties.insert(LabelKey, Label(Action->text()));
        Properties.insert(EnabledKey, Action->isEnabled());
    }
    Properties.insert(VisibleKey, Action->isVisible());
    return Properties;
}

std::optional<QVariantMap> TDBusMenu::Properties(int Id, const QStringList &Names) const
{
    if (Id != 0 && ActionOf(Id) == nullptr) {
        return std::nullopt;
    }
    return Chosen(PropertiesOf(Id), Names);
}

std::optional<TMenuLayout> TDBusMenu::Layout(int Id, int Depth, const QStringList &Names) const
{
    const std::optional<QVariantMap> Found = Properties(Id, Names);
    if (!Found) {
        return std::nullopt;
    }
    TMenuLayout Layout{Id, *Found, {}};
    // The menu has one level below item 0, so Depth matters only as zero or not: 1, 5 and -1 all
    // give every action as a child, and 0 gives the menu's item alone. An action's own layout has
    // no children at any depth.
    if (Id == 0 && Depth != 0) {
        for (const QAction *Action : Actions()) {
            const int Child = FIds.value(Action);
            Layout.Children.append({Child, Chosen(PropertiesOf(Child), Names), {}});
        }
    }
    return Layout;
}

bool TDBusMenu::Event(int Id, const QString &Name)
{
    QAction *Action = Id != 0 ? ActionOf(Id) : nullptr;
    // False is kept for unknown ids. A known item gives true even when nothing follows, as with an
    // event other than "clicked", a click on item 0 or one on a disabled action.
    if (Id != 0 && Action == nullptr) {
        return false;
    }
    // The action's state is checked as it is now, because the host may still show an item that was
    // disabled or hidden a moment ago.
    if (Name == u"clicked" && Action != nullptr && !Action->isSeparator() && Action->isEnabled() &&
        Action->isVisible()) {
        // Qt drops the queued call if the action is destroyed before it runs.
        QMetaObject::invokeMethod(Action, &QAction::trigger, Qt::QueuedConnection);
    }
    return true;
}

// An action that has an id keeps it, so the host's ids stay valid while it is in the menu. One
// that is removed and added again gets a new id.
void TDBusMenu::Adopt(QAction *Action)
{
    if (!FIds.contains(Action)) {
        FIds.insert(Action, FNextId++);
    }
}

bool TDBusMenu::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only the menu is watched; it may be on its way out (its actions go as it ends), so
    // nothing here looks at it.
    switch (Event->type()) {
    case QEvent::ActionAdded:
        Adopt(static_cast<QActionEvent *>(Event)->action());
        FLayoutChanged = true;
        FTell.start();
        break;
    case QEvent::ActionRemoved:
        // FIds is keyed by address: an entry left behind could hand its old id to a new action
        // created at the same address.
        FIds.remove(static_cast<QActionEvent *>(Event)->action());
        FLayoutChanged = true;
        FTell.start();
        break;
    case QEvent::ActionChanged:
        // The set of items is the same, so FLayoutChanged stays as it is and Tell works out which
        // properties differ.
        FTell.start();
        break;
    default:
        break;
    }
    // The base class returns false, so the menu still handles the event itself.
    return QObject::eventFilter(Watched, Event);
}

// Sends one of two kinds of news: a new layout if items came or went, otherwise the differences
// between the items now and FTold. Both ways leave FTold as the base for the next comparison.
void TDBusMenu::Tell()
{
    const QList<int> Items = Ids();
    QHash<int, QVariantMap> Now;
    for (const int Id : Items) {
        Now.insert(Id, PropertiesOf(Id));
    }
    if (FLayoutChanged) {
        // Flag, FTold and revision are settled before the signal goes out, so a change made by a
        // receiver is kept for the next Tell. Changed properties need no signal of their own here,
        // since the host reads the whole layout again. The revision starts at 1, so the first menu
        // set is announced as 2.
        FLayoutChanged = false;
        FTold = Now;
        ++FRevision;
        Q_EMIT LayoutUpdated(FRevision, 0);
        return;
    }
    QList<TMenuItemProperties> Updated;
    QList<TMenuItemKeys> Removed;
    for (const int Id : Items) {
        const QVariantMap Is = Now.value(Id);
        const QVariantMap Was = FTold.value(Id);
        QVariantMap Changed;
        for (auto Property = Is.cbegin(); Property != Is.cend(); ++Property) {
            // A key missing from Was yields an invalid value, which differs from the real one, so
            // a property that is new to the item counts as changed.
            if (Was.value(Property.key()) != Property.value()) {
                Changed.insert(Property.key(), Property.value());
            }
        }
        QStringList Gone;
        for (auto Property = Was.cbegin(); Property != Was.cend(); ++Property) {
            if (!Is.contains(Property.key())) {
                Gone.append(Property.key());
            }
        }
        if (!Changed.isEmpty()) {
            Updated.append({Id, Changed});
        }
        if (!Gone.isEmpty()) {
            Removed.append({Id, Gone});
        }
    }
    FTold = Now;
    // Many changes of an action, such as a new tooltip, touch none of the properties sent; both
    // lists are then empty and the host hears nothing.
    if (!Updated.isEmpty() || !Removed.isEmpty()) {
        Q_EMIT ItemsPropertiesUpdated(Updated, Removed);
    }
}

#include "DBusMenu.moc"
