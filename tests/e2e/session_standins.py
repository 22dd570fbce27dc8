#!/usr/bin/python3
"""Stand-ins for the desktop's services on a test's own session bus, and the test's side of
them.

Run as a program (`session_standins.py ADDRESS [--watcher] [--notifications] [--inhibited]
[--portal] [--setting NAMESPACE KEY GVARIANT]...`) it owns, on the bus at ADDRESS:
- with --watcher, org.kde.StatusNotifierWatcher: a tray host of the StatusNotifierItem kind
  that takes every item that registers, until its program leaves the bus (Qt then puts
  its tray icon there instead of an XEmbed tray);
- with --notifications, org.freedesktop.Notifications: it keeps every Notify call, has the
  property Inhibited (the desktop's "do not disturb"; true with --inhibited) and sends
  PropertiesChanged when the test changes it; the test may have it keep the questions for
  Inhibited unanswered (a late or silent service), answer them later, or send a storm of
  PropertiesChanged that only say that Inhibited changed;
- with --portal, org.freedesktop.portal.Desktop with its Settings interface: Read, ReadOne,
  ReadAll and SettingChanged over the settings given with --setting (a value is written in
  GVariant text form, e.g. `--setting org.gnome.desktop.notifications show-banners false`);
- always, org.tarvolink.TestStandins with the object /Control, through which the test reads
  what the services saw and changes their state (see SessionStandins below).
It prints "ready" once it owns every name, and ends on SIGTERM.

Imported, SessionStandins starts it on a desktop's session bus and talks to it and to the
tray items registered with it."""

import json
import signal
import sys

from gi.repository import Gio, GLib

CONTROL_NAME = 'org.tarvolink.TestStandins'
CONTROL_PATH = '/Control'

WATCHER_XML = '''
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>'''

NOTIFICATIONS_XML = '''
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <property name="Inhibited" type="b" access="read"/>
    <signal name="NotificationClosed"><arg name="id" type="u"/><arg name="reason" type="u"/></signal>
    <signal name="ActionInvoked"><arg name="id" type="u"/><arg name="action_key" type="s"/></signal>
  </interface>
</node>'''

PORTAL_XML = '''
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg name="namespaces" type="as" direction="in"/>
      <arg name="value" type="a{sa{sv}}" direction="out"/>
    </method>
    <method name="Read">
      <arg name="namespace" type="s" direction="in"/>
      <arg name="key" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg name="namespace" type="s" direction="in"/>
      <arg name="key" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg name="namespace" type="s"/><arg name="key" type="s"/><arg name="value" type="v"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>'''

CONTROL_XML = '''
<node>
  <interface name="org.tarvolink.TestStandins">
    <method name="Notifications"><arg type="s" direction="out"/></method>
    <method name="InvokeAction">
      <arg name="id" type="u" direction="in"/><arg name="key" type="s" direction="in"/>
    </method>
    <method name="SetInhibited"><arg name="inhibited" type="b" direction="in"/></method>
    <method name="SetAnswers"><arg name="count" type="i" direction="in"/></method>
    <method name="AnswerKept"><arg name="inhibited" type="b" direction="in"/></method>
    <method name="Questions"><arg type="u" direction="out"/></method>
    <method name="Storm">
      <arg name="rate" type="u" direction="in"/><arg name="seconds" type="d" direction="in"/>
    </method>
    <method name="Storming">
      <arg name="storming" type="b" direction="out"/><arg name="sent" type="u" direction="out"/>
    </method>
    <method name="SetSetting">
      <arg name="namespace" type="s" direction="in"/>
      <arg name="key" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <method name="Items"><arg type="as" direction="out"/></method>
  </interface>
</node>'''

WATCHER_PATH = '/StatusNotifierWatcher'
NOTIFICATIONS_PATH = '/org/freedesktop/Notifications'
PORTAL_PATH = '/org/freedesktop/portal/desktop'


def _interface(xml):
    return Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]


class Services:
    def __init__(self, bus, options):
        self.bus = bus
        self.items = []
        self.notifications = []
        self.inhibited = options['inhibited']
        # How many more questions for Inhibited are answered (-1: all); the others are kept
        # unanswered, oldest first, until the test has them answered.
        self.answers = -1
        self.kept = []
        self.questions = 0
        self.storm_left = 0
        self.storm_sent = 0
        self.settings = options['settings']
        self.names = [CONTROL_NAME]
        self._register(CONTROL_PATH, CONTROL_XML, self._control)
        if options['watcher']:
            self.names.append('org.kde.StatusNotifierWatcher')
            self._register(WATCHER_PATH, WATCHER_XML, self._watcher, self._watcher_property)
            # As a real tray host, it lets an item go when its program leaves the bus.
            bus.signal_subscribe('org.freedesktop.DBus', 'org.freedesktop.DBus',
                                 'NameOwnerChanged', '/org/freedesktop/DBus', None,
                                 Gio.DBusSignalFlags.NONE, self._owner_changed)
        if options['notifications']:
            self.names.append('org.freedesktop.Notifications')
            # Its properties are answered by _notifications itself, which may keep a question.
            self._register(NOTIFICATIONS_PATH, NOTIFICATIONS_XML, self._notifications)
        if options['portal']:
            self.names.append('org.freedesktop.portal.Desktop')
            self._register(PORTAL_PATH, PORTAL_XML, self._portal, self._portal_property)

    def _register(self, path, xml, methods, properties=None):
        self.bus.register_object(path, _interface(xml), methods, properties, None)

    # --- the tray host ------------------------------------------------------------------

    def _watcher(self, _bus, sender, _path, _interface_name, method, args, invocation):
        if method == 'RegisterStatusNotifierItem':
            service = args.unpack()[0]
            # An item may register by its path alone: it then lives at the sender's name.
            if service.startswith('/'):
                service = sender + service
            if service not in self.items:
                self.items.append(service)
            self.bus.emit_signal(None, WATCHER_PATH, 'org.kde.StatusNotifierWatcher',
                                 'StatusNotifierItemRegistered', GLib.Variant('(s)', (service,)))
        invocation.return_value(None)

    def _owner_changed(self, _bus, _sender, _path, _interface_name, _signal, args):
        name, _, owner = args.unpack()
        if owner:
            return
        for service in [s for s in self.items if s == name or s.startswith(name + '/')]:
            self.items.remove(service)
            self.bus.emit_signal(None, WATCHER_PATH, 'org.kde.StatusNotifierWatcher',
                                 'StatusNotifierItemUnregistered',
                                 GLib.Variant('(s)', (service,)))

    def _watcher_property(self, _bus, _sender, _path, _interface_name, name):
        if name == 'RegisteredStatusNotifierItems':
            return GLib.Variant('as', self.items)
        if name == 'IsStatusNotifierHostRegistered':
            return GLib.Variant('b', True)
        return GLib.Variant('i', 0)

    # --- the notification service --------------------------------------------------------

    def _notifications(self, _bus, _sender, _path, interface_name, method, args, invocation):
        if interface_name == 'org.freedesktop.DBus.Properties':
            self._notifications_properties(method, args, invocation)
        elif method == 'GetCapabilities':
            invocation.return_value(GLib.Variant('(as)', (['actions', 'body'],)))
        elif method == 'Notify':
            app, replaces, icon, summary, body, actions, hints, timeout = args.unpack()
            number = replaces or len(self.notifications) + 1
            self.notifications.append({
                'id': number, 'replaces_id': replaces, 'app_name': app, 'app_icon': icon, 'summary': summary,
                'body': body, 'actions': actions, 'timeout': timeout,
                'hints': sorted(hints.keys())})
            invocation.return_value(GLib.Variant('(u)', (number,)))
        elif method == 'CloseNotification':
            self.bus.emit_signal(None, NOTIFICATIONS_PATH, 'org.freedesktop.Notifications',
                                 'NotificationClosed',
                                 GLib.Variant('(uu)', (args.unpack()[0], 3)))
            invocation.return_value(None)
        else:
            invocation.return_value(GLib.Variant('(ssss)', ('stand-in', 'tests', '1', '1.2')))

    def _notifications_properties(self, method, args, invocation):
        if method == 'GetAll':
            invocation.return_value(GLib.Variant('(a{sv})', ({
                'Inhibited': GLib.Variant('b', self.inhibited)},)))
        elif method != 'Get' or args.unpack()[1] != 'Inhibited':
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs',
                                         'No such property')
        else:
            self.questions += 1
            if self.answers == 0:
                self.kept.append(invocation)
                return
            if self.answers > 0:
                self.answers -= 1
            self._answer(invocation)

    def _answer(self, invocation, inhibited=None):
        value = self.inhibited if inhibited is None else inhibited
        invocation.return_value(GLib.Variant('(v)', (GLib.Variant('b', value),)))

    def answer_kept(self, inhibited):
        if self.kept:
            self._answer(self.kept.pop(0), inhibited)

    def storm(self, rate, seconds):
        """Says rate times a second, for seconds, that Inhibited changed, without its value."""
        tick_ms = 10
        each = max(1, rate * tick_ms // 1000)
        self.storm_left = int(seconds * 1000 / tick_ms)
        self.storm_sent = 0
        invalidated = GLib.Variant('(sa{sv}as)', ('org.freedesktop.Notifications', {},
                                                 ['Inhibited']))

        def tick():
            for _ in range(each):
                self.bus.emit_signal(None, NOTIFICATIONS_PATH,
                                     'org.freedesktop.DBus.Properties', 'PropertiesChanged',
                                     invalidated)
            self.storm_sent += each
            self.storm_left -= 1
            return self.storm_left > 0
        GLib.timeout_add(tick_ms, tick)

    def set_inhibited(self, inhibited):
        if inhibited == self.inhibited:
            return
        self.inhibited = inhibited
        self.bus.emit_signal(None, NOTIFICATIONS_PATH, 'org.freedesktop.DBus.Properties',
                             'PropertiesChanged',
                             GLib.Variant('(sa{sv}as)', ('org.freedesktop.Notifications',
                                                        {'Inhibited': GLib.Variant('b',
                                                                                   inhibited)},
                                                        [])))

    # --- the settings portal ---------------------------------------------------------------

    def _portal(self, _bus, _sender, _path, _interface_name, method, args, invocation):
        if method == 'ReadAll':
            wanted = args.unpack()[0]
            chosen = {ns: keys for ns, keys in self.settings.items()
                      if not wanted or ns in wanted or '' in wanted}
            invocation.return_value(GLib.Variant('(a{sa{sv}})', (chosen,)))
            return
        namespace, key = args.unpack()
        value = self.settings.get(namespace, {}).get(key)
        if value is None:
            invocation.return_dbus_error('org.freedesktop.portal.Error.NotFound',
                                         'Requested setting not found')
        elif method == 'Read':
            # The first version of the interface wraps the value once more.
            invocation.return_value(GLib.Variant('(v)', (GLib.Variant('v', value),)))
        else:
            invocation.return_value(GLib.Variant('(v)', (value,)))

    def _portal_property(self, _bus, _sender, _path, _interface_name, _name):
        return GLib.Variant('u', 2)

    def set_setting(self, namespace, key, value):
        self.settings.setdefault(namespace, {})[key] = value
        self.bus.emit_signal(None, PORTAL_PATH, 'org.freedesktop.portal.Settings',
                             'SettingChanged', GLib.Variant('(ssv)', (namespace, key, value)))

    # --- the test's side ----------------------------------------------------------------

    def _control(self, _bus, _sender, _path, _interface_name, method, args, invocation):
        if method == 'Notifications':
            invocation.return_value(GLib.Variant('(s)', (json.dumps(self.notifications),)))
            return
        if method == 'Items':
            invocation.return_value(GLib.Variant('(as)', (self.items,)))
            return
        if method == 'Questions':
            invocation.return_value(GLib.Variant('(u)', (self.questions,)))
            return
        if method == 'Storming':
            invocation.return_value(GLib.Variant('(bu)', (self.storm_left > 0,
                                                          self.storm_sent)))
            return
        if method == 'InvokeAction':
            number, key = args.unpack()
            self.bus.emit_signal(None, NOTIFICATIONS_PATH, 'org.freedesktop.Notifications',
                                 'ActionInvoked', GLib.Variant('(us)', (number, key)))
        elif method == 'SetAnswers':
            self.answers = args.unpack()[0]
            self.questions = 0
            self.kept = []
        elif method == 'AnswerKept':
            self.answer_kept(args.unpack()[0])
        elif method == 'Storm':
            self.storm(*args.unpack())
        elif method == 'SetInhibited':
            self.set_inhibited(args.unpack()[0])
        elif method == 'SetSetting':
            namespace, key = args.get_child_value(0).unpack(), args.get_child_value(1).unpack()
            self.set_setting(namespace, key, args.get_child_value(2).get_variant())
        self.bus.flush_sync(None)
        invocation.return_value(None)


def _parse(argv):
    options = {'address': argv[0], 'watcher': False, 'notifications': False,
               'inhibited': False, 'portal': False, 'settings': {}}
    rest = argv[1:]
    while rest:
        word = rest.pop(0)
        if word == '--setting':
            namespace, key, text = rest[:3]
            del rest[:3]
            options['settings'].setdefault(namespace, {})[key] = GLib.Variant.parse(
                None, text, None, None)
        else:
            options[word[2:]] = True
    return options


def main(argv):
    options = _parse(argv)
    bus = Gio.DBusConnection.new_for_address_sync(
        options['address'], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    loop = GLib.MainLoop()
    services = Services(bus, options)
    waiting = set(services.names)

    def acquired(_bus, name):
        waiting.discard(name)
        if not waiting:
            print('ready', flush=True)

    def lost(_bus, name):
        print('lost the name %s' % name, flush=True)
        loop.quit()

    for name in services.names:
        Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


class SessionStandins:
    """The stand-ins on a desktop's session bus, started with the given options (see the
    module's text), and the test's calls to them and to the tray items they took."""

    def __init__(self, desktop, *options):
        self.desktop = desktop
        self.process = desktop.spawn('session-standins',
                                     ['/usr/bin/python3', __file__,
                                      desktop.env['DBUS_SESSION_BUS_ADDRESS']]
                                     + [str(o) for o in options])
        from desktop import wait_until
        wait_until(self._ready, 10, 'the session bus stand-ins')
        self.bus = Gio.DBusConnection.new_for_address_sync(
            desktop.env['DBUS_SESSION_BUS_ADDRESS'],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def _ready(self):
        if not self.process.running():
            raise AssertionError('the session stand-ins ended: ' + self.process.output())
        return 'ready' in self.process.output().split()

    def call(self, name, path, interface, method, args=None, reply=None, timeout=5):
        """A method call on the session bus; the reply unpacked."""
        result = self.bus.call_sync(name, path, interface, method, args,
                                    GLib.VariantType(reply) if reply else None,
                                    Gio.DBusCallFlags.NONE, int(timeout * 1000), None)
        return result.unpack() if result is not None else None

    def _control(self, method, args=None, reply=None):
        return self.call(CONTROL_NAME, CONTROL_PATH, CONTROL_NAME, method, args, reply)

    # --- notifications -----------------------------------------------------------------

    def notifications(self):
        """The Notify calls so far, oldest first, as dictionaries (id, replaces_id, app_name,
        app_icon, summary, body, actions, timeout, hints: the hints' names)."""
        return json.loads(self._control('Notifications', reply='(s)')[0])

    def invoke_action(self, number, key='default'):
        """The user chooses the action key of notification number (the action "default" is
        the click on the notification itself); the service sends ActionInvoked."""
        self._control('InvokeAction', GLib.Variant('(us)', (number, key)))

    def set_inhibited(self, inhibited):
        self._control('SetInhibited', GLib.Variant('(b)', (inhibited,)))

    def set_answers(self, count):
        """The next count questions for Inhibited are answered, the later ones kept without an
        answer; -1: every one is answered. The questions are counted afresh, and those kept
        so far are dropped."""
        self._control('SetAnswers', GLib.Variant('(i)', (count,)))

    def answer_kept(self, inhibited):
        """Answers the oldest question kept with that value, which the service neither takes
        nor signals."""
        self._control('AnswerKept', GLib.Variant('(b)', (inhibited,)))

    def questions(self):
        """How many times Inhibited was asked for."""
        return self._control('Questions', reply='(u)')[0]

    def storm(self, rate, seconds):
        """Starts a storm of PropertiesChanged that only say that Inhibited changed: rate a
        second, for seconds."""
        self._control('Storm', GLib.Variant('(ud)', (rate, seconds)))

    def storming(self):
        """(whether the storm goes on, how many signals it sent)."""
        return self._control('Storming', reply='(bu)')

    # --- the settings portal ---------------------------------------------------------------

    def set_setting(self, namespace, key, value):
        """value is a GLib.Variant, e.g. GLib.Variant('b', False)."""
        self._control('SetSetting', GLib.Variant('(ssv)', (namespace, key, value)))

    # --- tray items --------------------------------------------------------------------------

    def items(self):
        """The tray items registered with the watcher, as "service" or "service/path"; an
        item leaves the list when its program leaves the bus."""
        return self._control('Items', reply='(as)')[0]

    def item(self, timeout=15):
        """(service, path) of the first registered tray item, once there is one."""
        from desktop import wait_until
        first = wait_until(self.items, timeout, 'a tray item')[0]
        if '/' in first:
            service, path = first.split('/', 1)
            return service, '/' + path
        return first, '/StatusNotifierItem'

    def item_property(self, name, timeout=15):
        """A property of the first tray item (ToolTip, IconPixmap, Status, Title...),
        unpacked."""
        service, path = self.item(timeout)
        return self.call(service, path, 'org.freedesktop.DBus.Properties', 'Get',
                         GLib.Variant('(ss)', ('org.kde.StatusNotifierItem', name)),
                         reply='(v)')[0]

    def activate_item(self):
        """A left click on the tray item."""
        service, path = self.item()
        self.call(service, path, 'org.kde.StatusNotifierItem', 'Activate',
                  GLib.Variant('(ii)', (10, 10)))

    def _menu_children(self):
        """The items of the tray item's menu, (id, properties, children) each, read as a host
        reads them when it opens the menu: AboutToShow, then the layout."""
        service, _ = self.item()
        path = self.item_property('Menu')
        self.call(service, path, 'com.canonical.dbusmenu', 'AboutToShow',
                  GLib.Variant('(i)', (0,)), reply='(b)')
        _, (_, _, children) = self.call(service, path, 'com.canonical.dbusmenu', 'GetLayout',
                                        GLib.Variant('(iias)', (0, -1, [])),
                                        reply='(u(ia{sv}av))')
        return children

    def menu_items(self):
        """The tray item's menu as its host shows it: (id, label) of each item but the
        separators."""
        return [(number, properties.get('label', ''))
                for number, properties, _ in self._menu_children()
                if properties.get('type') != 'separator']

    def menu_layout(self):
        """The labels of the tray item's menu in order, a separator as '-'; hidden items
        left out."""
        return ['-' if properties.get('type') == 'separator' else properties.get('label', '')
                for _, properties, _ in self._menu_children() if properties.get('visible', True)]

    def choose_menu_item(self, label):
        """A click on the item of the tray item's menu with that label."""
        numbers = [number for number, text in self.menu_items() if text == label]
        if not numbers:
            raise AssertionError('no menu item %r among %r' % (label, self.menu_items()))
        service, _ = self.item()
        self.call(service, self.item_property('Menu'), 'com.canonical.dbusmenu', 'Event',
                  GLib.Variant('(isvu)', (numbers[0], 'clicked', GLib.Variant('i', 0), 0)))


def watcher_comes(test, program):
    """Starts a tray host's watcher on the test's session bus and waits until the program's
    icon has registered with it; prints how long that took from the watcher's start."""
    import time
    from desktop import wait_until
    started = time.monotonic()
    standins = SessionStandins(test.desktop, '--watcher')
    test.addCleanup(standins.process.stop)
    wait_until(standins.items, 5, 'the icon on the tray that came later')
    print('the icon registered %.2f s after the tray started' % (time.monotonic() - started))
    output = program.process.output()
    test.assertNotIn('QObject::connect', output)
    test.assertNotIn('QSystemTrayIcon', output)
    return standins


if __name__ == '__main__':
    main(sys.argv[1:])
