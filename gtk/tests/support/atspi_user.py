#!/usr/bin/python3
"""Acts on a running application as a user with a screen reader would.

    atspi_user.py NAME PID list           print each font-list row's label, one per line
    atspi_user.py NAME PID select ROW     select that row of the font list
    atspi_user.py NAME PID click BUTTON   click the push button with that name, once shown
    atspi_user.py NAME PID rows           print the label of each row not hidden, one per line
    atspi_user.py NAME PID title          print the title the header bar shows
    atspi_user.py NAME PID shown BUTTON   print "shown" or "hidden" for the push button with that name
    atspi_user.py NAME PID search TEXT    put TEXT into the search entry in place of what is there
    atspi_user.py NAME PID choose ENTRY   make ENTRY the active entry of the combo box that has it
    atspi_user.py NAME PID toggle CHECK   click the check button with that name, even in a closed menu
    atspi_user.py NAME PID page           print the preview page's screen area: x, y, width, height
    atspi_user.py NAME PID type TEXT      empty the sample text and type TEXT, each character once the page shows the rest
    atspi_user.py NAME PID page-text      print the text of each part of the preview page, one per line
    atspi_user.py NAME PID where BUTTON   print the screen area of the push button with that name, once shown
    atspi_user.py NAME PID roles LABEL    print the role of each node that a screen reader names LABEL
    atspi_user.py NAME PID sample         print the sample text as it stands
    atspi_user.py NAME PID chosen         print the label of the font list's chosen row, if one is
    atspi_user.py NAME PID search-text    print the text of the search entry as it stands
    atspi_user.py NAME PID focus-log FILE write "role<TAB>name" to FILE, a line each time a node of the
                                          application takes the focus, until ended; FILE.ready once listening

NAME and PID pick the application (other instances may share the bus). Exits
1 when it is not registered there or the step cannot be done."""

import sys
import time

import pyatspi
from gi.repository import GLib

# How long a button may take to appear after the action that shows it, and
# the program to register on the accessibility bus (slow when many start at
# once).
SHOW_DEADLINE_SECONDS = 20


# Other programs share the bus and may leave it while it is walked; one that
# is gone is not the one sought.
def registered(name, pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == name and app.get_process_id() == pid:
                return app
        except GLib.GError:
            continue
    return None


def application(name, pid):
    deadline = time.monotonic() + SHOW_DEADLINE_SECONDS
    while time.monotonic() < deadline:
        app = registered(name, pid)
        if app is not None:
            return app
        time.sleep(0.1)
    return None


# The preview page is a part of the tree that its web process serves; after
# that process has ended, it cannot be read, and is passed over like any
# part that has gone.
def nodes(node, role):
    try:
        if node is None:
            return
        matches = node.getRole() == role
        children = list(node)
    except GLib.GError:
        return
    if matches:
        yield node
    for child in children:
        yield from nodes(child, role)


def list_rows(app):
    for item in nodes(app, pyatspi.ROLE_LIST_ITEM):
        print(row_label(item))
    return True


def select_row(app, row):
    for box in nodes(app, pyatspi.ROLE_LIST_BOX):
        return box.querySelection().selectChild(row)
    return False


def click(app, name):
    deadline = time.monotonic() + SHOW_DEADLINE_SECONDS
    while time.monotonic() < deadline:
        for button in nodes(app, pyatspi.ROLE_PUSH_BUTTON):
            if button.name == name and button.getState().contains(pyatspi.STATE_SHOWING):
                action = button.queryAction()
                return any(action.getName(i) == "click" and action.doAction(i)
                           for i in range(action.nActions))
        time.sleep(0.05)
    return False


def visible(node):
    return node.getState().contains(pyatspi.STATE_VISIBLE)


def row_label(item):
    return " ".join(c.name for c in item if c.getRole() == pyatspi.ROLE_LABEL)


# A row scrolled out of view is not "showing", but it is still "visible".
def shown_rows(app):
    for item in nodes(app, pyatspi.ROLE_LIST_ITEM):
        if visible(item):
            print(row_label(item))
    return True


# The header bar is the window's first panel; its title is a label under a filler.
def title(app):
    for bar in nodes(app, pyatspi.ROLE_PANEL):
        for filler in bar:
            if filler.getRole() != pyatspi.ROLE_FILLER:
                continue
            for label in filler:
                if label.getRole() == pyatspi.ROLE_LABEL and visible(label):
                    print(label.name)
                    return True
        return False
    return False


def button_state(app, name):
    for button in nodes(app, pyatspi.ROLE_PUSH_BUTTON):
        if button.name == name:
            print("shown" if visible(button) else "hidden")
            return True
    return False


def search(app, text):
    for entry in nodes(app, pyatspi.ROLE_TEXT):
        if entry.name == "Search":
            return entry.queryEditableText().setTextContents(text)
    return False


def choose(app, entry):
    for combo in nodes(app, pyatspi.ROLE_COMBO_BOX):
        names = [item.name for item in nodes(combo, pyatspi.ROLE_MENU_ITEM)]
        if entry in names:
            return combo.querySelection().selectChild(names.index(entry))
    return False


def chosen_row(app):
    for box in nodes(app, pyatspi.ROLE_LIST_BOX):
        selection = box.querySelection()
        if selection.nSelectedChildren > 0:
            print(row_label(selection.getSelectedChild(0)))
        return True
    return False


def search_text(app):
    for entry in nodes(app, pyatspi.ROLE_TEXT):
        if entry.name == "Search":
            print(entry.queryText().getText(0, -1))
            return True
    return False


def toggle(app, name):
    for check in nodes(app, pyatspi.ROLE_CHECK_BOX):
        if check.name == name:
            action = check.queryAction()
            return any(action.getName(i) == "click" and action.doAction(i)
                       for i in range(action.nActions))
    return False


def page(app):
    for document in nodes(app, pyatspi.ROLE_DOCUMENT_WEB):
        box = document.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(box.x, box.y, box.width, box.height)
        return box.width > 0 and box.height > 0
    return False


# The sample text is the one text of more than a line. Each character is
# typed once the page shows the text before it, as a person typing at an
# even pace would see it.
def type_sample(app, text):
    for view in nodes(app, pyatspi.ROLE_TEXT):
        if view.getState().contains(pyatspi.STATE_MULTI_LINE):
            editable = view.queryEditableText()
            if not editable.setTextContents(""):
                return False
            for at, character in enumerate(text):
                if not (page_shows(app, text[:at]) and editable.insertText(at, character, 1)):
                    return False
            return True
    return False


# The page a keystroke replaces goes while it is read: its parts are passed
# over, and the next look finds the new page.
def page_parts(app):
    for document in nodes(app, pyatspi.ROLE_DOCUMENT_WEB):
        for part in all_nodes(document):
            try:
                yield part.queryText().getText(0, -1).replace("\ufffc", "").strip()
            except (NotImplementedError, GLib.GError):
                continue


def page_shows(app, text):
    deadline = time.monotonic() + SHOW_DEADLINE_SECONDS
    while time.monotonic() < deadline:
        if not text.strip() or text.strip() in page_parts(app):
            return True
        time.sleep(0.05)
    return False


def page_text(app):
    parts = list(page_parts(app))
    for part in parts:
        print(part)
    return bool(parts)


# Every node under node, itself first; a part that has gone, with what was
# under it, is passed over as in nodes().
def all_nodes(node):
    try:
        children = list(node)
    except GLib.GError:
        return
    yield node
    for child in children:
        if child is not None:
            yield from all_nodes(child)


def where(app, name):
    deadline = time.monotonic() + SHOW_DEADLINE_SECONDS
    while time.monotonic() < deadline:
        for button in nodes(app, pyatspi.ROLE_PUSH_BUTTON):
            if button.name == name and button.getState().contains(pyatspi.STATE_SHOWING):
                box = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print(box.x, box.y, box.width, box.height)
                return box.width > 0 and box.height > 0
        time.sleep(0.05)
    return False


def roles(app, label):
    for node in all_nodes(app):
        try:
            if node.name == label:
                print(node.getRoleName())
        except GLib.GError:
            continue
    return True


def sample(app):
    for view in nodes(app, pyatspi.ROLE_TEXT):
        if view.getState().contains(pyatspi.STATE_MULTI_LINE):
            print(view.queryText().getText(0, -1), end="")
            return True
    return False


# The focus as a screen reader follows it: the events that say a node took
# it. The program's own nodes only; its web process speaks for the page.
def focus_log(app, path):
    log = open(path, "a")
    pid = app.get_process_id()

    def on_focus(event):
        try:
            if event.detail1 != 1 or event.host_application.get_process_id() != pid:
                return
            log.write(f"{event.source.getRoleName()}\t{event.source.name}\n")
            log.flush()
        except (GLib.GError, AttributeError):
            return

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    open(path + ".ready", "w").close()
    # Never outlives a test that forgets it.
    GLib.timeout_add_seconds(600, pyatspi.Registry.stop)
    pyatspi.Registry.start()
    return True


STEPS = {
    "list": lambda app, args: list_rows(app),
    "select": lambda app, args: select_row(app, int(args[0])),
    "click": lambda app, args: click(app, args[0]),
    "rows": lambda app, args: shown_rows(app),
    "title": lambda app, args: title(app),
    "shown": lambda app, args: button_state(app, args[0]),
    "search": lambda app, args: search(app, args[0]),
    "choose": lambda app, args: choose(app, args[0]),
    "toggle": lambda app, args: toggle(app, args[0]),
    "page": lambda app, args: page(app),
    "type": lambda app, args: type_sample(app, args[0]),
    "page-text": lambda app, args: page_text(app),
    "where": lambda app, args: where(app, args[0]),
    "roles": lambda app, args: roles(app, args[0]),
    "sample": lambda app, args: sample(app),
    "focus-log": lambda app, args: focus_log(app, args[0]),
    "chosen": lambda app, args: chosen_row(app),
    "search-text": lambda app, args: search_text(app),
}


def main():
    name, pid, command = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    app = application(name, pid)
    if app is None:
        print(f"no application {name!r} with process id {pid} on the bus", file=sys.stderr)
        return 1
    done = STEPS[command](app, sys.argv[4:])
    if not done:
        print(f"could not {command} {sys.argv[4:]}", file=sys.stderr)
    return 0 if done else 1


if __name__ == "__main__":
    sys.exit(main())
