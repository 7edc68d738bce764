#!/usr/bin/env python3
"""Where a running program shows a widget, as the assistive technologies see it (AT-SPI).

    accessible_widgets.py APPLICATION ROLE NAME [--text | --description]

looks through the accessibility tree of the application named APPLICATION on the accessibility bus of
the session bus in DBUS_SESSION_BUS_ADDRESS, and prints "x y width height" (screen coordinates) of
each showing widget of that role name ("push button", "text", ...) and accessible name, one a line.
ROLE or NAME "*" matches any. With --text each line goes on with a tab and the text the widget shows (its
text contents, else its name), line breaks written as "\n"; with --description, its accessible description
(what a painted widget says it shows). With ROLE "-" it prints every showing
widget's role, name and place (what a test can look for). Ends with status 1 when nothing matches.
"""

import sys

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
TEXT = "org.a11y.atspi.Text"
STATE_SHOWING = 25


def accessibility_bus():
    session = dbus.SessionBus()
    launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
    address = launcher.GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(str(address))


def showing(node):
    states = node.GetState(dbus_interface=ACCESSIBLE)
    return bool(states[STATE_SHOWING // 32] & (1 << (STATE_SHOWING % 32)))


def walk(bus, name, path, found, depth=0):
    node = bus.get_object(name, path, introspect=False)
    try:
        if not showing(node):
            return
        role = str(node.GetRoleName(dbus_interface=ACCESSIBLE))
        label = str(node.Get(ACCESSIBLE, "Name", dbus_interface="org.freedesktop.DBus.Properties"))
    except dbus.DBusException:
        return
    extents = None
    try:
        x, y, width, height = node.GetExtents(dbus.UInt32(0), dbus_interface=COMPONENT)
        extents = (int(x), int(y), int(width), int(height))
    except dbus.DBusException:
        pass
    found.append((role, label, extents, node))
    if depth > 40:
        return
    for child_name, child_path in node.GetChildren(dbus_interface=ACCESSIBLE):
        walk(bus, str(child_name), str(child_path), found, depth + 1)


def shown_text(node, label):
    try:
        return str(node.GetText(dbus.Int32(0), dbus.Int32(-1), dbus_interface=TEXT))
    except dbus.DBusException:
        return label


def described(node):
    try:
        return str(node.Get(ACCESSIBLE, "Description", dbus_interface="org.freedesktop.DBus.Properties"))
    except dbus.DBusException:
        return ""


def main():
    application, role, name = sys.argv[1:4]
    with_text = sys.argv[4:5] == ["--text"]
    with_description = sys.argv[4:5] == ["--description"]
    bus = accessibility_bus()
    registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", introspect=False)
    matched = False
    for app_name, app_path in registry.GetChildren(dbus_interface=ACCESSIBLE):
        app = bus.get_object(str(app_name), str(app_path), introspect=False)
        try:
            title = str(app.Get(ACCESSIBLE, "Name", dbus_interface="org.freedesktop.DBus.Properties"))
        except dbus.DBusException:
            continue
        if title != application:
            continue
        found = []
        for child_name, child_path in app.GetChildren(dbus_interface=ACCESSIBLE):
            walk(bus, str(child_name), str(child_path), found)
        for node_role, label, extents, node in found:
            if extents is None:
                continue
            if role == "-":
                print("%s\t%s\t%d %d %d %d" % ((node_role, label) + extents))
                matched = True
            elif role in (node_role, "*") and (name == "*" or label == name):
                if with_text or with_description:
                    text = described(node) if with_description else shown_text(node, label)
                    text = text.replace("\\", "\\\\").replace("\n", "\\n")
                    print("%d %d %d %d\t%s" % (extents + (text,)))
                else:
                    print("%d %d %d %d" % extents)
                matched = True
    return 0 if matched else 1


if __name__ == "__main__":
    sys.exit(main())
