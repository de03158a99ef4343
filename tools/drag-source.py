#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A window that offers one file by drag and drop, as a file manager offers it: the
file's URI as text/uri-list. Says on standard output when the file is taken and when
the drag ends.

    drag-source.py PATH
"""
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: drag-source.py PATH")
    path = os.path.abspath(sys.argv[1])
    uri = GLib.filename_to_uri(path, None)

    def offer(_widget, _context, data, _info, _time):
        data.set_uris([uri])
        print(f"offered {uri}", flush=True)

    def ended(_widget, _context):
        print("drag ended", flush=True)

    window = Gtk.Window(title="Drag source")
    window.set_default_size(240, 160)
    source = Gtk.Button(label=os.path.basename(path))
    source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                           [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
    source.connect("drag-data-get", offer)
    source.connect("drag-end", ended)
    window.add(source)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
