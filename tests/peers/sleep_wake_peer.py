"""The desktop's sleep and wake signals, for tests: a login manager on one bus (standing in for the
system bus) and a screen saver on another (standing in for the session bus), driven by lines on
standard input.

    sleep_wake_peer.py --system ADDRESS --session ADDRESS [--session-id ID] [--pid-session PID]
                       [--inactive] [--no-login-manager]

The login manager has one session, ID (default "c1"), at /org/freedesktop/login1/session/ID, active
unless --inactive. GetSessionByPID knows only PID (none by default); GetSession knows only ID.

Commands, one a line; each answers "done" once its signal is sent:
    sleep true|false            PrepareForSleep from the login manager
    screensaver true|false      ActiveChanged from org.freedesktop.ScreenSaver
    gnome-screensaver true|false  ActiveChanged from org.gnome.ScreenSaver
    active true|false           the session's Active property, changed in PropertiesChanged
    active-invalidated true|false  the same, named only among the invalidated properties
    impostor-sleep true|false   PrepareForSleep from another connection of the system bus
It prints "ready" once it owns its names, and "asked PROPERTY" whenever a property is read.
"""

import argparse
import sys

import dbus
import dbus.service
import dbus.mainloop.glib
from gi.repository import GLib

LOGIN1 = 'org.freedesktop.login1'
MANAGER_IFACE = 'org.freedesktop.login1.Manager'
SESSION_IFACE = 'org.freedesktop.login1.Session'
SCREENSAVER = 'org.freedesktop.ScreenSaver'
GNOME_SCREENSAVER = 'org.gnome.ScreenSaver'


class Manager(dbus.service.Object):
    def __init__(self, bus, session_id, pid_session):
        super().__init__(bus, '/org/freedesktop/login1')
        self.session_id = session_id
        self.pid_session = pid_session

    def session_path(self):
        return dbus.ObjectPath('/org/freedesktop/login1/session/' + self.session_id)

    @dbus.service.method(MANAGER_IFACE, in_signature='u', out_signature='o')
    def GetSessionByPID(self, pid):
        if self.pid_session is None or int(pid) != self.pid_session:
            raise dbus.exceptions.DBusException(f'PID {pid} does not belong to any known session',
                                                name='org.freedesktop.login1.NoSessionForPID')
        return self.session_path()

    @dbus.service.method(MANAGER_IFACE, in_signature='s', out_signature='o')
    def GetSession(self, session_id):
        if session_id != self.session_id:
            raise dbus.exceptions.DBusException(f'No session "{session_id}" known',
                                                name='org.freedesktop.login1.NoSuchSession')
        return self.session_path()

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        print('asked ' + name, flush=True)
        if interface == MANAGER_IFACE and name == 'PreparingForSleep':
            return dbus.Boolean(False)
        raise dbus.exceptions.DBusException('no such property', name='org.freedesktop.DBus.Error.UnknownProperty')

    @dbus.service.signal(MANAGER_IFACE, signature='b')
    def PrepareForSleep(self, starting):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path, active):
        super().__init__(bus, path)
        self.active = active

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        print('asked ' + name, flush=True)
        if interface == SESSION_IFACE and name == 'Active':
            return dbus.Boolean(self.active)
        raise dbus.exceptions.DBusException('no such property', name='org.freedesktop.DBus.Error.UnknownProperty')

    @dbus.service.signal(dbus.PROPERTIES_IFACE, signature='sa{sv}as')
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


def screen_saver(interface):
    """A screen saver class that sends ActiveChanged under `interface`."""
    class ScreenSaver(dbus.service.Object):
        @dbus.service.signal(interface, signature='b')
        def ActiveChanged(self, active):
            pass
    return ScreenSaver


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--system', required=True)
    parser.add_argument('--session', required=True)
    parser.add_argument('--session-id', default='c1')
    parser.add_argument('--pid-session', type=int)
    parser.add_argument('--inactive', action='store_true')
    parser.add_argument('--no-login-manager', action='store_true')
    options = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    system = dbus.bus.BusConnection(options.system)
    session = dbus.bus.BusConnection(options.session)
    impostor = dbus.bus.BusConnection(options.system)

    names = []
    manager = session_object = None
    if not options.no_login_manager:
        names.append(dbus.service.BusName(LOGIN1, system))
        manager = Manager(system, options.session_id, options.pid_session)
        session_object = Session(system, manager.session_path(), not options.inactive)
    names.append(dbus.service.BusName(SCREENSAVER, session))
    names.append(dbus.service.BusName(GNOME_SCREENSAVER, session))
    screensaver = screen_saver(SCREENSAVER)(session, '/org/freedesktop/ScreenSaver')
    gnome_screensaver = screen_saver(GNOME_SCREENSAVER)(session, '/org/gnome/ScreenSaver')
    fake_manager = Manager(impostor, options.session_id, None)

    def command(channel, _condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) != 2:
            print('error: ' + line.strip(), flush=True)
            return True
        verb, value = words[0], words[1] == 'true'
        if verb == 'sleep':
            manager.PrepareForSleep(value)
        elif verb == 'screensaver':
            screensaver.ActiveChanged(value)
        elif verb == 'gnome-screensaver':
            gnome_screensaver.ActiveChanged(value)
        elif verb == 'active':
            session_object.active = value
            session_object.PropertiesChanged(SESSION_IFACE, dbus.Dictionary({'Active': dbus.Boolean(value)},
                                                                            signature='sv'),
                                             dbus.Array([], signature='s'))
        elif verb == 'active-invalidated':
            session_object.active = value
            session_object.PropertiesChanged(SESSION_IFACE, dbus.Dictionary({}, signature='sv'),
                                             dbus.Array(['Active'], signature='s'))
        elif verb == 'impostor-sleep':
            fake_manager.PrepareForSleep(value)
            # A round trip on the same connection: the bus has routed the signal once it answers.
            impostor.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.Peer',
                                   'Ping', '', [])
        else:
            print('error: ' + line.strip(), flush=True)
            return True
        system.flush()
        session.flush()
        impostor.flush()
        print('done', flush=True)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, command)
    print('ready', flush=True)
    loop.run()
    del names


if __name__ == '__main__':
    main()
