"""A media player on the session bus, for tests: org.mpris.MediaPlayer2.Player with the playback status
and the metadata given as parameters (title, artist, album, art_url, status), and the transport methods
PlayPause, Next and Previous, whose calls the mock interface's GetCalls lists. ChangeTrack(title, art_url)
moves to another track and tells of it with PropertiesChanged, as a player does."""

import dbus

BUS_NAME = 'org.mpris.MediaPlayer2.quillfentest'
MAIN_OBJ = '/org/mpris/MediaPlayer2'
MAIN_IFACE = 'org.mpris.MediaPlayer2.Player'
SYSTEM_BUS = False


def load(mock, parameters):
    metadata = {'mpris:trackid': dbus.ObjectPath('/org/quillfen/track/1')}
    if 'title' in parameters:
        metadata['xesam:title'] = parameters['title']
    if 'artist' in parameters:
        metadata['xesam:artist'] = dbus.Array([parameters['artist']], signature='s')
    if 'album' in parameters:
        metadata['xesam:album'] = parameters['album']
    if 'art_url' in parameters:
        metadata['mpris:artUrl'] = parameters['art_url']
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'PlaybackStatus': parameters.get('status', 'Playing'),
        'Rate': dbus.Double(1.0),
        'Metadata': dbus.Dictionary(metadata, signature='sv'),
        'CanGoNext': True,
        'CanGoPrevious': True,
        'CanPlay': True,
        'CanPause': True,
    }, signature='sv'))
    mock.AddMethods(MAIN_IFACE, [
        ('PlayPause', '', '', ''),
        ('Next', '', '', ''),
        ('Previous', '', '', ''),
        ('ChangeTrack', 'ss', '',
         'metadata = dbus.Dictionary({"mpris:trackid": dbus.ObjectPath("/org/quillfen/track/2"), '
         '"xesam:title": args[0], "mpris:artUrl": args[1]}, signature="sv"); '
         'self.props["org.mpris.MediaPlayer2.Player"]["Metadata"] = metadata; '
         'self.EmitSignal("org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as", '
         '["org.mpris.MediaPlayer2.Player", {"Metadata": metadata}, []])'),
    ])
