#!/usr/bin/python3
"""Prints, one per line, the label of every row in the font list of a running
application, as a screen reader sees it. Arguments: the application's name
and its process id (other instances may share the accessibility bus). Exits 1
when no such application is registered there."""

import sys

import pyatspi


def application(name, pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name and app.get_process_id() == pid:
            return app
    return None


def list_items(node):
    if node is None:
        return
    if node.getRole() == pyatspi.ROLE_LIST_ITEM:
        yield node
        return
    for child in node:
        yield from list_items(child)


def main():
    name, pid = sys.argv[1], int(sys.argv[2])
    app = application(name, pid)
    if app is None:
        print(f"no application {name!r} with process id {pid} on the bus", file=sys.stderr)
        return 1
    for item in list_items(app):
        print(" ".join(child.name for child in item if child.getRole() == pyatspi.ROLE_LABEL))
    return 0


if __name__ == "__main__":
    sys.exit(main())
