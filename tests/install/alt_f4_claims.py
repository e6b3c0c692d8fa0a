#!/usr/bin/env python3
"""alt_f4_claims.py DESKTOPS PAGE_TEXT: the show's man page says of Alt+F4 what the table of
desktops in DESKTOPS (docs/desktops.md) says: each desktop the table names is in the page's Alt+F4
paragraph, in a sentence that says the key does nothing exactly where the table says so. Prints
what disagrees; exit 1 then."""
import re
import sys


def table_rows(desktops):
    rows, inside = [], False
    for line in desktops.splitlines():
        if line.startswith("| window manager |"):
            inside = True
        elif inside and line.startswith("|---"):
            continue
        elif inside and line.startswith("| "):
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            rows.append((cells[0], cells[4]))
        elif inside:
            break
    return rows


def alt_f4_paragraph(page):
    text = re.sub(r"\u2010\n\s*|-\n\s*(?=[a-z])", "", page)  # words hyphenated across lines
    match = re.search(r"^\s+Alt\+F4[^\n]*\n(.*?)\n\S", text, re.S | re.M)
    return " ".join(match.group(1).split()) if match else ""


def main():
    desktops = open(sys.argv[1], encoding="utf-8").read()
    page = open(sys.argv[2], encoding="utf-8").read()
    paragraph = alt_f4_paragraph(page)
    if not paragraph:
        print("the page has no Alt+F4 paragraph")
        return 1
    sentences = re.split(r"(?<=[.;])\s+", paragraph)
    rows = table_rows(desktops)
    if not rows:
        print(f"{sys.argv[1]} has no table of desktops")
        return 1
    wrong = []
    for desktop, alt_f4 in rows:
        does_nothing = alt_f4.startswith("nothing")
        names = re.findall(r"`([^` ]+)", desktop) or ["without a window manager"]
        for name in names:
            said = [s for s in sentences if name in s]
            if not said:
                wrong.append(f"{name}: not named")
            elif any("does nothing" in s for s in said) != does_nothing:
                wrong.append(f"{name}: the table says '{alt_f4}', the page '{said[0]}'")
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
