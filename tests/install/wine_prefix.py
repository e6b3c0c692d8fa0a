"""What a Wine prefix holds, read from its files as they are on disk: its folders and files, the
keys of its registry hives and the values of one key, and a shortcut's target. Wine writes the
hives when its server ends (`wineserver -w` waits for that).

Usage: /usr/bin/python3 wine_prefix.py snapshot PREFIX HOME
           every folder, file and link under the prefix's drive C: and HOME (which Wine links the
           user's Desktop into), and every key of the registry, one a line, sorted
       /usr/bin/python3 wine_prefix.py values PREFIX KEY
           the values of one key of the user's hive (HKCU\\...), one NAME=VALUE a line;
           status 1 when there is no such key
       /usr/bin/python3 wine_prefix.py subkeys PREFIX KEY
           the names of the subkeys of one key of the user's hive, one a line
       /usr/bin/python3 wine_prefix.py link LNK
           the shortcut's target, working folder, icon and its index, arguments, one a line as
           NAME=VALUE
Status 2 on a wrong use or a file that cannot be read.
"""
import os
import re
import sys

HIVES = {"HKCU": "user.reg", "HKLM": "system.reg"}
KEY_LINE = re.compile(r"^\[(.*)\] \d+$")
STRING_VALUE = re.compile(r'^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"$')
DWORD_VALUE = re.compile(r'^"((?:[^"\\]|\\.)*)"=dword:([0-9a-fA-F]{8})$')
OTHER_VALUE = re.compile(r'^"((?:[^"\\]|\\.)*)"=(.*)$')


def unescape(text):
    """A name or string as Wine's hive files write it: \\\\, \\", \\n, \\r, \\t, \\0, \\xHHHH."""
    out, i = [], 0
    while i < len(text):
        if text[i] != "\\" or i + 1 == len(text):
            out.append(text[i])
            i += 1
            continue
        kind = text[i + 1]
        if kind == "x":
            digits = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
            out.append(chr(int(digits.group(0), 16)))
            i += 2 + len(digits.group(0))
            continue
        out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(kind, kind))
        i += 2
    return "".join(out)


def read_hive(prefix, hive):
    """{key path: {value name: value}} for every key, those only named in their subkeys' paths
    included: strings as text, DWORDs as numbers, the rest as written."""
    keys, current = {}, None
    with open(os.path.join(prefix, HIVES[hive]), encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            match = KEY_LINE.match(line)
            if match:
                path = unescape(match.group(1))
                current = keys.setdefault(path, {})
                # A key with subkeys and no values of its own has no line of its own.
                while "\\" in path:
                    path = path.rsplit("\\", 1)[0]
                    keys.setdefault(path, {})
                continue
            if current is None:
                continue
            for pattern, convert in ((STRING_VALUE, unescape), (DWORD_VALUE, lambda x: int(x, 16)),
                                     (OTHER_VALUE, str)):
                match = pattern.match(line)
                if match:
                    current[unescape(match.group(1))] = convert(match.group(2))
                    break
    return keys


def user_key(key):
    """HKCU\\A\\B as the user's hive names it: A\\B."""
    if not key.upper().startswith("HKCU\\"):
        raise SystemExit(f"{key}: not a key of HKCU")
    return key[5:]


def snapshot(prefix, home):
    entries = []
    for root in (os.path.join(prefix, "drive_c"), home):
        for folder, folders, files in os.walk(root):
            for name in folders + files:
                path = os.path.join(folder, name)
                kind = "link" if os.path.islink(path) else "folder" if os.path.isdir(path) else "file"
                entries.append(f"{kind} {path}")
    for hive in HIVES:
        entries += [f"key {hive}\\{key}" for key in read_hive(prefix, hive)]
    print("\n".join(sorted(entries)))


def values(prefix, key):
    found = {k.lower(): v for k, v in read_hive(prefix, "HKCU").items()}.get(user_key(key).lower())
    if found is None:
        return 1
    for name, value in sorted(found.items()):
        print(f"{name}={value}")
    return 0


def subkeys(prefix, key):
    parent = user_key(key).lower() + "\\"
    names = {k[len(parent):].split("\\")[0] for k in read_hive(prefix, "HKCU") if k.lower().startswith(parent)}
    print("\n".join(sorted(names)))


def link(path):
    import pylnk  # Debian's python3-liblnk

    shortcut = pylnk.file()
    shortcut.open(path)
    for name, value in (("target", shortcut.local_path), ("working_folder", shortcut.working_directory),
                        ("icon", shortcut.icon_location), ("icon_index", shortcut.get_icon_index()),
                        ("arguments", shortcut.command_line_arguments)):
        print(f"{name}={'' if value is None else value}")


def main():
    sys.stdout.reconfigure(errors="backslashreplace")  # a few of Wine's own names are half a UTF-16 pair
    commands = {"snapshot": (3, snapshot), "values": (3, values), "subkeys": (3, subkeys), "link": (2, link)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) - 1 != commands[sys.argv[1]][0]:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        return commands[sys.argv[1]][1](*sys.argv[2:]) or 0
    except OSError as error:
        print(error, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
