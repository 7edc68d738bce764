"""A desktop screen saver on the session bus, for tests: org.freedesktop.ScreenSaver's Inhibit and
UnInhibit, with ListInhibits on the mock interface to show what is held."""

import dbus
import dbus.service

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, parameters):
    # pylint: disable=unused-argument
    mock.inhibits = {}
    mock.next_cookie = 1


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='u')
def Inhibit(self, application, reason):
    cookie = self.next_cookie
    self.next_cookie += 1
    self.inhibits[cookie] = (application, reason)
    return dbus.UInt32(cookie)


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='')
def UnInhibit(self, cookie):
    if cookie not in self.inhibits:
        raise dbus.exceptions.DBusException('no such inhibit', name='org.freedesktop.DBus.Error.InvalidArgs')
    del self.inhibits[cookie]


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(uss)')
def ListInhibits(self):
    return [(dbus.UInt32(c), a, r) for c, (a, r) in sorted(self.inhibits.items())]
