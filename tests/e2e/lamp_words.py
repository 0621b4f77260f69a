#!/usr/bin/python3
"""Reads a lamp's state words over AT-SPI, as a screen reader does.

Usage: lamp_words.py NAME WORD [SECONDS]
Finds the object of the program "linkwart" named NAME that is not a label
(the label beside it bears the same name) and waits until its description or
value begins with WORD. Prints what it read; the exit status says whether it matched.
"""
import sys
import time

import pyatspi


def lamps(node, name):
    """Every object below node named name that is not a label."""
    for child in node:
        if child is None:
            continue
        if child.name == name and child.getRole() != pyatspi.ROLE_LABEL:
            yield child
        yield from lamps(child, name)


def words(lamp):
    """The lamp's description and, where it has one, its value."""
    texts = [lamp.description]
    try:
        texts.append(str(lamp.queryValue().currentValue))
    except NotImplementedError:
        pass  # a lamp may carry its state in the description only
    return texts


def read(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "linkwart":
            return [text for lamp in lamps(app, name) for text in words(lamp)]
    return []


def main():
    name, word = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + float(sys.argv[3] if len(sys.argv) > 3 else 10)
    while True:
        found = read(name)
        if any(text.startswith(word) for text in found) or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    print(f"{name}: {found}")
    return 0 if any(text.startswith(word) for text in found) else 1


sys.exit(main())
