#!/usr/bin/env python3
"""What a screen reader finds in the configurator's windows, through AT-SPI.

Walks every window of the running program (application name given as the
first argument, default "rkv210") and counts the objects a user reaches with
the keyboard (focusable and showing), those without a name that a screen
reader could speak (neither an accessible name nor a labelled-by relation to a
named object) and the drop-down lists with the label that announces them,
in each window and in all.
Opens the menu items named in the further arguments first ("Графики...").
With "Графики..." open, it also moves the chart's cursor from the keyboard
(xdotool) and counts the name and description changes a screen reader hears.
Prints one line per finding and a summary; exits 1 when anything is unnamed.
"""
import subprocess
import sys
import time

import pyatspi

APP = sys.argv[1] if len(sys.argv) > 1 else "rkv210"
OPEN = sys.argv[2:]


def find_app():
    names = []
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        names = [app.name for app in desktop if app is not None]
        for app in desktop:
            if app is not None and app.name.lower() == APP.lower():
                return app
        time.sleep(0.2)
    sys.exit("no application %r on the accessibility bus (there: %r)" % (APP, names))


def walk(obj, depth=0):
    yield obj
    if depth > 60:
        return
    try:
        count = obj.childCount
    except Exception:
        return
    # Tables list every cell; their rows are judged by the table's name.
    if obj.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST):
        return
    for i in range(count):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def labels_of(obj):
    names = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                target = relation.getTarget(i)
                if target is not None and target.name:
                    names.append(target.name)
    return names


def open_menu_item(app, text):
    for obj in walk(app):
        if obj.getRole() == pyatspi.ROLE_MENU_ITEM and obj.name.replace("&", "") == text:
            action = obj.queryAction()
            action.doAction(0)
            time.sleep(1.5)
            return True
    print("menu item not found:", text)
    return False


def chart_announcements(app):
    """Keys on the trend chart: the changes of its name a screen reader hears."""
    chart = None
    for window in app:
        for obj in walk(window):
            if obj.name.startswith("График") and obj.getRole() != pyatspi.ROLE_FRAME:
                chart = obj
    if chart is None:
        print("no chart found")
        return
    from gi.repository import GLib
    heard = []

    def on_event(event):
        if event.source is not None and event.source.name.startswith("График"):
            heard.append((event.type, event.source.name))

    pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                           "object:property-change:accessible-description",
                                           "object:state-changed:focused")

    def press():
        chart.queryComponent().grabFocus()
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "--delay", "300", "Left", "Left", "Page_Down", "Home", "End"])
        GLib.timeout_add(2000, stop)
        return False

    def stop():
        pyatspi.Registry.stop()
        return False

    GLib.timeout_add(300, press)
    pyatspi.Registry.start()
    names = [name for kind, name in heard if kind.endswith("accessible-name")]
    print("chart: %d name changes, %d description changes heard after 5 keys"
          % (len(names), sum(1 for kind, _ in heard if kind.endswith("accessible-description"))))
    for name in names[:6]:
        print("  heard:", name[:150])


def main():
    app = find_app()
    for text in OPEN:
        open_menu_item(app, text)
    focusable = unnamed = 0
    combos = []
    per_window = []
    for window in app:
        if window is None:
            continue
        window_focusable, window_unnamed = focusable, unnamed
        for obj in walk(window):
            states = obj.getState()
            if not (states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING)):
                continue
            role = obj.getRoleName()
            if obj.getRole() == pyatspi.ROLE_MENU_ITEM:
                continue
            focusable += 1
            labels = labels_of(obj)
            if obj.getRole() == pyatspi.ROLE_COMBO_BOX:
                combos.append((window.name, obj.name, labels))
                if not labels:
                    unnamed += 1
                    print("UNLABELLED combo box in %r: name %r" % (window.name, obj.name))
                continue
            if not obj.name.strip() and not labels:
                unnamed += 1
                print("UNNAMED %s in %r (description %r)" % (role, window.name, obj.description))
        per_window.append((window.name, focusable - window_focusable, unnamed - window_unnamed))
    for window, count, missing in per_window:
        print("window %r: focusable objects: %d, named: %d" % (window, count, count - missing))
    for window, name, labels in combos:
        print("combo box in %r: value %r, labelled by %r" % (window, name, labels))
    print("windows: %d, focusable objects: %d, unnamed: %d, combo boxes: %d (labelled: %d)"
          % (app.childCount, focusable, unnamed, len(combos), sum(1 for c in combos if c[2])))
    if "Графики..." in OPEN:
        chart_announcements(app)
    return 1 if unnamed else 0


if __name__ == "__main__":
    sys.exit(main())
