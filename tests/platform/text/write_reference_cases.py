#!/usr/bin/env python3
"""Writes what each named character reference and each numeric one in 0x80-0x9F stands for, read
from Python's own tables (not from the C++ table), one case a line: the reference, a tab, the
code points in hexadecimal separated by spaces.

    write_reference_cases.py OUTPUT
"""
import html.entities
import sys


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    lines = []
    for name, chars in html.entities.html5.items():
        lines.append("&%s\t%s\n" % (name, " ".join("%X" % ord(c) for c in chars)))
    # A numeric reference to 0x80-0x9F stands for the windows-1252 character of that byte, or
    # for itself where windows-1252 has none.
    for n in range(0x80, 0xA0):
        try:
            char = bytes([n]).decode("cp1252")
        except UnicodeDecodeError:
            char = chr(n)
        for form in ("&#%d;", "&#x%x;", "&#X%X", "&#00%d"):
            lines.append("%s\t%X\n" % (form % n, ord(char)))
    with open(argv[1], "w", encoding="ascii", newline="\n") as f:
        f.writelines(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
