#!/usr/bin/python3
"""Acts on a running application as a user with a screen reader would.

    atspi_user.py NAME PID list           print each font-list row's label, one per line
    atspi_user.py NAME PID select ROW     select that row of the font list
    atspi_user.py NAME PID click BUTTON   click the push button with that name, once shown

NAME and PID pick the application (other instances may share the bus). Exits
1 when it is not registered there or the step cannot be done."""

import sys
import time

import pyatspi

# How long a button may take to appear after the action that shows it, and
# the program to register on the accessibility bus (slow when many start at
# once).
SHOW_DEADLINE_SECONDS = 20


def registered(name, pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name and app.get_process_id() == pid:
            return app
    return None


def application(name, pid):
    deadline = time.monotonic() + SHOW_DEADLINE_SECONDS
    while time.monotonic() < deadline:
        app = registered(name, pid)
        if app is not None:
            return app
        time.sleep(0.1)
    return None


def nodes(node, role):
    if node is None:
        return
    if node.getRole() == role:
        yield node
    for child in node:
        yield from nodes(child, role)


def list_rows(app):
    for item in nodes(app, pyatspi.ROLE_LIST_ITEM):
        print(" ".join(c.name for c in item if c.getRole() == pyatspi.ROLE_LABEL))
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


def main():
    name, pid, command = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    app = application(name, pid)
    if app is None:
        print(f"no application {name!r} with process id {pid} on the bus", file=sys.stderr)
        return 1
    if command == "list":
        done = list_rows(app)
    elif command == "select":
        done = select_row(app, int(sys.argv[4]))
    else:
        done = click(app, sys.argv[4])
    if not done:
        print(f"could not {command} {sys.argv[4:]}", file=sys.stderr)
    return 0 if done else 1


if __name__ == "__main__":
    sys.exit(main())
