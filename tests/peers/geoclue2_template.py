"""GeoClue 2 on the system bus, for tests: the manager's GetClient makes a client whose Start either
delivers one location (LocationUpdated to a Location object) or, with the parameter refuse, fails with
AccessDenied as when the user's agent refuses. Parameters: latitude, longitude, refuse."""

import dbus

from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_PATH = '/org/freedesktop/GeoClue2/Client/1'
CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_PATH = '/org/freedesktop/GeoClue2/Client/1/Location/0'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'


def load(mock, parameters):
    mock.latitude = float(parameters.get('latitude', 35.6895))
    mock.longitude = float(parameters.get('longitude', 139.6917))
    mock.refuse = bool(parameters.get('refuse', False))
    mock.AddProperties(MAIN_IFACE, {'InUse': dbus.Boolean(False), 'AvailableAccuracyLevel': dbus.UInt32(8)})


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='o')
def GetClient(self):
    if CLIENT_PATH not in mockobject.objects:
        if self.refuse:
            start = ("raise dbus.exceptions.DBusException('the agent refused', "
                     "name='org.freedesktop.DBus.Error.AccessDenied')")
        else:
            start = ("self.Set('%s', 'Active', dbus.Boolean(True)); "
                     "self.EmitSignal('%s', 'LocationUpdated', 'oo', [dbus.ObjectPath('/'), dbus.ObjectPath('%s')])"
                     % (CLIENT_IFACE, CLIENT_IFACE, LOCATION_PATH))
        self.AddObject(CLIENT_PATH, CLIENT_IFACE,
                       {'DesktopId': '', 'RequestedAccuracyLevel': dbus.UInt32(0), 'DistanceThreshold': dbus.UInt32(0),
                        'Active': dbus.Boolean(False), 'Location': dbus.ObjectPath('/')},
                       [('Start', '', '', start), ('Stop', '', '', "self.Set('%s', 'Active', dbus.Boolean(False))"
                                                     % CLIENT_IFACE)])
        self.AddObject(LOCATION_PATH, LOCATION_IFACE,
                       {'Latitude': dbus.Double(self.latitude), 'Longitude': dbus.Double(self.longitude),
                        'Accuracy': dbus.Double(1000.0), 'Altitude': dbus.Double(40.0),
                        'Description': ''}, [])
    return dbus.ObjectPath(CLIENT_PATH)
