#!/usr/bin/python3
"""The installer's window as a screen reader sees it, through AT-SPI.

Run on the installer's session bus (DBUS_SESSION_BUS_ADDRESS). Commands:
  tree PID            every window of the program PID and every object below
                      it, one JSON object a line
  act PID NAME ACTION does the named action of the showing object called NAME
                      (the first one in reading order)
  wait PID NAME SECS  waits until a showing object called NAME exists
Exit status 0 on success; 2 when the program or the object is not found in
time; errors go to standard error.
"""
import json
import sys
import time

import pyatspi

APP_TIMEOUT = 20.0


def find_app(pid, timeout=APP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that went away meanwhile
                continue
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.2)


def states_of(obj):
    names = []
    for state in obj.getState().getStates():
        names.append(pyatspi.stateToString(state).replace(" ", "-"))
    return sorted(names)


def describe(obj, depth, path):
    entry = {
        "path": path,
        "depth": depth,
        "role": obj.getRoleName(),
        "name": obj.name or "",
        "description": obj.description or "",
        "states": states_of(obj),
    }
    try:
        ext = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry["extents"] = [ext.x, ext.y, ext.width, ext.height]
    except NotImplementedError:
        pass
    try:
        action = obj.queryAction()
        entry["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        entry["actions"] = []
    try:
        value = obj.queryValue()
        entry["value"] = value.currentValue
        entry["maximum"] = value.maximumValue
    except NotImplementedError:
        pass
    return entry


def walk(obj, depth=0, path="0"):
    yield obj, describe(obj, depth, path)
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1, "%s.%d" % (path, i))


def showing(entry):
    return "showing" in entry["states"]


def find_named(app, name):
    for obj, entry in walk(app):
        if entry["depth"] > 0 and entry["name"] == name and showing(entry):
            return obj, entry
    return None, None


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 64
    command, pid = argv[1], int(argv[2])
    app = find_app(pid)
    if app is None:
        print("no accessible application with process id %d" % pid, file=sys.stderr)
        return 2
    if command == "tree":
        # One write, so no warning of the libraries lands inside a line.
        lines = [json.dumps(entry, ensure_ascii=False) + "\n" for _, entry in walk(app)]
        sys.stdout.write("".join(lines))
        sys.stdout.flush()
        return 0
    if command == "act":
        name, wanted = argv[3], argv[4]
        obj, entry = find_named(app, name)
        if obj is None:
            print("no showing object called %r" % name, file=sys.stderr)
            return 2
        action = obj.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == wanted:
                return 0 if action.doAction(i) else 1
        print("%r has no action %r (it has %s)" % (name, wanted, entry["actions"]), file=sys.stderr)
        return 1
    if command == "wait":
        name, seconds = argv[3], float(argv[4])
        deadline = time.monotonic() + seconds
        while True:
            obj, _ = find_named(app, name)
            if obj is not None:
                return 0
            if time.monotonic() >= deadline:
                print("no showing object called %r after %.0f s" % (name, seconds), file=sys.stderr)
                return 2
            time.sleep(0.3)
    print("unknown command %r" % command, file=sys.stderr)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
