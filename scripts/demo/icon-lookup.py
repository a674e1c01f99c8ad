#!/usr/bin/python3
"""Shows which file a GTK desktop picks for an icon name at each theme size.

usage: icon-lookup.py DATA_HOME ICON_NAME
Searches DATA_HOME/icons, then the system's icon folders, as a desktop of
the user whose data folder that is would. Exits 1 when a size has no icon.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gtk  # noqa: E402


def main():
    data_home, name = sys.argv[1], sys.argv[2]
    theme = Gtk.IconTheme.new()
    theme.set_search_path([data_home + "/icons", "/usr/local/share/icons", "/usr/share/icons"])
    theme.set_custom_theme("hicolor")
    missing = 0
    for size in (16, 24, 32, 48, 64, 128, 256):
        info = theme.lookup_icon(name, size, Gtk.IconLookupFlags.NO_SVG)
        if info is None or info.get_filename() is None:
            print(f"{size:>4} px  (no icon)")
            missing += 1
            continue
        _, width, height = GdkPixbuf.Pixbuf.get_file_info(info.get_filename())
        print(f"{size:>4} px  {width}x{height}  {info.get_filename()}")
    # GTK draws the scalable picture only where no fixed size is near; list it.
    scalable = f"{data_home}/icons/hicolor/scalable/apps/{name}.svg"
    if GdkPixbuf.Pixbuf.get_file_info(scalable)[0] is None:
        print("scalable  (no SVG)")
        missing += 1
    else:
        print(f"scalable  {scalable}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
