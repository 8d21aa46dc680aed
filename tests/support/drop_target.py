#!/usr/bin/python3
# Debian's own python3: python3-gi belongs to it.
"""A GTK window that takes dropped files: drop_target.py OUT X Y [refuse].

Prints "ready" once shown; writes the text/uri-list it received to OUT. With "refuse" it accepts
only a type nobody offers, so every drop onto it is refused."""
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk, GLib

out, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
refuse = len(sys.argv) > 4 and sys.argv[4] == "refuse"
win = Gtk.Window(title="drop target")
win.set_default_size(300, 300)
win.move(x, y)
kind = "application/x-nothing" if refuse else "text/uri-list"
win.drag_dest_set(Gtk.DestDefaults.ALL, [Gtk.TargetEntry.new(kind, 0, 0)], Gdk.DragAction.COPY)


def received(widget, context, px, py, data, info, time):
    with open(out, "w") as f:
        f.write(data.get_data().decode("utf-8", "replace"))


win.connect("drag-data-received", received)
win.connect("destroy", Gtk.main_quit)
win.show_all()


def ready():
    print("ready", flush=True)
    return False


GLib.timeout_add(300, ready)
Gtk.main()
