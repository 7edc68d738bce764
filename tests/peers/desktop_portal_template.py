"""The desktop portal's Wallpaper interface on the session bus, for tests: SetWallpaperURI writes one
JSON line per call (parent window, URI and options) to the file named by the parameter "record" and
answers through the request's Response signal with the parameter "response" (0 when not given).

Its Settings interface holds org.freedesktop.appearance color-scheme, given by the parameter
"color-scheme" (0 when not given), read with ReadOne or, on an older portal (the parameter "readone"
false), with Read only, which wraps the value in a second variant. SetColorScheme changes it and
emits SettingChanged, as the portal does when the user switches the desktop's appearance.

Further settings are given by the parameter "settings" ({namespace: {key: value}}, a boolean a D-Bus
boolean, a whole number a 32-bit signed one, any other number a double) and changed by SetSetting,
which emits SettingChanged too. With the parameter "wallpaper" false the portal has no Wallpaper
interface (its version property is missing), as a desktop that only reports its settings."""

import json

import dbus
import dbus.service
from gi.repository import GLib

import dbusmock

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Wallpaper'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'
SETTINGS_IFACE = 'org.freedesktop.portal.Settings'
APPEARANCE = 'org.freedesktop.appearance'


def load(mock, parameters):
    mock.record = parameters.get('record', '')
    mock.response = int(parameters.get('response', 0))
    if parameters.get('wallpaper', True):
        mock.AddProperties(MAIN_IFACE, {'version': dbus.UInt32(1)})
    mock.settings = {namespace: {key: value for key, value in keys.items()}
                     for namespace, keys in parameters.get('settings', {}).items()}
    mock.color_scheme = int(parameters.get('color-scheme', 0))
    mock.readone = bool(parameters.get('readone', True))


def typed(value):
    if isinstance(value, (dbus.Boolean, dbus.Int32, dbus.UInt32, dbus.Double, dbus.String)):
        return type(value)(value)
    if isinstance(value, bool):
        return dbus.Boolean(value)
    if isinstance(value, int):
        return dbus.Int32(value)
    if isinstance(value, float):
        return dbus.Double(value)
    return dbus.String(value)


def setting(self, namespace, key):
    if key in self.settings.get(namespace, {}):
        return typed(self.settings[namespace][key])
    if namespace != APPEARANCE or key != 'color-scheme':
        raise dbus.exceptions.DBusException('Requested setting not found',
                                            name='org.freedesktop.portal.Error.NotFound')
    return dbus.UInt32(self.color_scheme)


@dbus.service.method(SETTINGS_IFACE, in_signature='ss', out_signature='v')
def ReadOne(self, namespace, key):
    if not self.readone:
        raise dbus.exceptions.DBusException('No such method ReadOne',
                                            name='org.freedesktop.DBus.Error.UnknownMethod')
    return setting(self, namespace, key)


@dbus.service.method(SETTINGS_IFACE, in_signature='ss', out_signature='v')
def Read(self, namespace, key):
    value = setting(self, namespace, key)
    return type(value)(value, variant_level=2)


@dbus.service.method(SETTINGS_IFACE, in_signature='ssv', out_signature='')
def SetSetting(self, namespace, key, value):
    self.settings.setdefault(str(namespace), {})[str(key)] = value
    self.EmitSignal(SETTINGS_IFACE, 'SettingChanged', 'ssv', [namespace, key, typed(value)])


@dbus.service.method(SETTINGS_IFACE, in_signature='u', out_signature='')
def SetColorScheme(self, value):
    self.color_scheme = int(value)
    self.EmitSignal(SETTINGS_IFACE, 'SettingChanged', 'ssv',
                    [APPEARANCE, 'color-scheme', dbus.UInt32(value, variant_level=1)])


@dbus.service.method(MAIN_IFACE, in_signature='ssa{sv}', out_signature='o', sender_keyword='sender')
def SetWallpaperURI(self, parent_window, uri, options, sender=None):
    token = str(options.get('handle_token', 'request'))
    path = '/org/freedesktop/portal/desktop/request/%s/%s' % (sender[1:].replace('.', '_'), token)
    if self.record:
        with open(self.record, 'a', encoding='utf-8') as out:
            out.write(json.dumps({'parent': str(parent_window), 'uri': str(uri),
                                  'show-preview': bool(options.get('show-preview', True)),
                                  'set-on': str(options.get('set-on', '')),
                                  'token': token}) + '\n')
    self.AddObject(path, REQUEST_IFACE, {}, [])
    response = self.response

    def answer():
        dbusmock.get_object(path).EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}', [dbus.UInt32(response), {}])
        return False

    GLib.timeout_add(20, answer)
    return dbus.ObjectPath(path)
