"""A notification server that takes org.freedesktop.Notifications and never answers, for tests.

    silent_notification_server.py LOG

Every call it gets (GetCapabilities, Notify, anything else of the interface) is written to LOG, one
line each ("GetCapabilities", "Notify SUMMARY"), and its answer held for as long as it runs. It prints
"ready" once it owns the name.
"""

import sys

import dbus
import dbus.service
import dbus.mainloop.glib
from gi.repository import GLib

NAME = 'org.freedesktop.Notifications'
PATH = '/org/freedesktop/Notifications'


class SilentServer(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.log = log
        self.held = []  # the answers never given

    def note(self, line, reply):
        self.log.write(line + '\n')
        self.log.flush()
        self.held.append(reply)

    @dbus.service.method(NAME, in_signature='', out_signature='as', async_callbacks=('reply', 'error'))
    def GetCapabilities(self, reply, error):
        self.note('GetCapabilities', reply)

    @dbus.service.method(NAME, in_signature='susssasa{sv}i', out_signature='u',
                         async_callbacks=('reply', 'error'))
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout, reply, error):
        self.note('Notify ' + summary, reply)

    @dbus.service.method(NAME, in_signature='u', out_signature='', async_callbacks=('reply', 'error'))
    def CloseNotification(self, identifier, reply, error):
        self.note('CloseNotification', reply)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = open(sys.argv[1], 'a', encoding='utf-8')
    server = SilentServer(bus, log)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print('ready', flush=True)
    GLib.MainLoop().run()
    del server, name


if __name__ == '__main__':
    main()
