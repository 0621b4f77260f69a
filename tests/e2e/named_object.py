#!/usr/bin/python3
"""Finds a control by role and name over AT-SPI, as a screen reader names it.

Usage: named_object.py ROLE NAME [SECONDS]
ROLE is an AT-SPI role name ("text", "push button"). Waits until the program
"linkwart" has an object of that role named NAME. Prints what the objects of
that role are named; the exit status says whether one is named NAME.
"""
import sys
import time

import pyatspi


def names(node, role):
    """The names of every object below node with that role."""
    for child in node:
        if child is None:
            continue
        if child.getRoleName() == role:
            yield child.name
        yield from names(child, role)


def read(role):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "linkwart":
            return list(names(app, role))
    return []


def main():
    role, name = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + float(sys.argv[3] if len(sys.argv) > 3 else 10)
    while True:
        found = read(role)
        if name in found or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    print(f"{role}: {found}")
    return 0 if name in found else 1


sys.exit(main())
