#!/usr/bin/env python3
"""Checks that includes run one way, as docs/design.md's layering says.

app/ uses audio/, assets/ and visual/; audio/ uses assets/ (the song comes out of the asset store);
all of them use state/ and platform/, through the headers at platform/'s top; state/ and platform/
use nothing of ours.

Within platform/: our own Win32 layer (win32/) and the headers at the top use neither a backend nor
backend_shared/, the room of what only the backends use; backend_shared/ uses no backend; a backend
(every other folder of platform/) uses win32/, backend_shared/ and itself, never another backend.

Reads every #include line of the rooms, in either quote style, resolves it as the compiler would
(beside the including file first for "...", then from the top of the tree) with any ".." folded
away, and fails with each offending line. The build links the rooms the same way: a room's
qz_add_room(ROOM USES ...) in its CMakeLists.txt names exactly the rooms it may include.

usage: check_layers.py [ROOT]   (ROOT: the tree to check; the repository by default)
"""
import pathlib
import posixpath
import re
import sys

SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c", ".S", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:<([^>]+)>|"([^"]+)")')
ROOM_LIBRARY = re.compile(r"qz_add_room\(([^)]*)\)")

# What each room may include of ours (by top-level folder).
ALLOWED = {
    "platform": {"platform"},
    "state": {"state"},
    "assets": {"assets", "state", "platform"},
    "visual": {"visual", "state", "platform"},
    "audio": {"audio", "assets", "state", "platform"},
    "app": {"app", "audio", "assets", "visual", "state", "platform"},
}
OURS = set(ALLOWED) | {"resources", "tools", "tests", "bench"}
# The folders of platform/ that are no backend; "" stands for the files at its top.
PLATFORM_TOP = ""
PLATFORM_CORE = "win32"
BACKEND_SHARED = "backend_shared"
# System headers only platform/ may name: the program reaches them through platform/platform.h.
PLATFORM_ONLY = re.compile(r"^(SDL2?/|SDL[_.]|windows\.h$|mmsystem\.h$|dsound\.h$|emscripten)", re.I)


def resolved(root: pathlib.Path, source: pathlib.Path, name: str, quoted: bool) -> str:
    """The included file's path from the top of the tree, ".." folded away."""
    if quoted:
        beside = posixpath.normpath(posixpath.join(source.parent.relative_to(root).as_posix(), name))
        if not beside.startswith("../") and (root / beside).is_file():
            return beside
    return posixpath.normpath(name)


def platform_part(path: str) -> str:
    """The folder of platform/ a path from the top of the tree lies in ("" at platform/'s top)."""
    parts = path.split("/")
    return parts[1] if len(parts) > 2 else PLATFORM_TOP


def platform_parts_allowed(part: str):
    """The folders of platform/ that one of its folders may include from (the rooms outside: its top)."""
    if part in (PLATFORM_TOP, PLATFORM_CORE):
        return {PLATFORM_TOP, PLATFORM_CORE}
    if part == BACKEND_SHARED:
        return {PLATFORM_TOP, PLATFORM_CORE, BACKEND_SHARED}
    return {PLATFORM_TOP, PLATFORM_CORE, BACKEND_SHARED, part}  # a backend


def platform_folder(part: str) -> str:
    return "platform/" + (part + "/" if part else "")


def offences(root: pathlib.Path, path: pathlib.Path, room: str):
    source = path.relative_to(root).as_posix()
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        angled, quoted = match.groups()
        name = quoted if quoted is not None else angled
        target = resolved(root, path, name, quoted is not None)
        top = target.split("/", 1)[0]
        if top in OURS and top not in ALLOWED[room]:
            yield number, line.strip(), f"{room}/ may not include {top}/"
        elif top == "platform":
            part = platform_part(target)
            allowed = platform_parts_allowed(platform_part(source)) if room == "platform" else {PLATFORM_TOP}
            if part not in allowed:
                including = platform_folder(platform_part(source)) if room == "platform" else room + "/"
                yield number, line.strip(), f"{including} may not include {platform_folder(part)}"
        if room != "platform" and PLATFORM_ONLY.match(name):
            yield number, line.strip(), "only platform/ includes the system's own headers"


def library_offences(root: pathlib.Path, room: str):
    """Each qz_add_room call in the room's CMakeLists.txt whose USES are not what it may include."""
    path = root / room / "CMakeLists.txt"
    if not path.is_file():
        return
    text = path.read_text(errors="replace")
    may_use = sorted(ALLOWED[room] - {room})
    for call in ROOM_LIBRARY.finditer(text):
        words = call.group(1).split()
        uses = set()
        taking = False
        for word in words[1:]:
            if word.isupper():
                taking = word == "USES"
            elif taking:
                uses.add(word)
        number = text.count("\n", 0, call.start()) + 1
        line = text.splitlines()[number - 1].strip()
        if words[:1] != [room]:
            yield number, line, f"{room}/ builds its room as qz_add_room({room} ...)"
        elif sorted(uses) != may_use:
            yield number, line, (f"{room}/ USES {', '.join(sorted(uses)) or 'nothing'}; "
                                 f"its includes may reach {', '.join(may_use) or 'nothing'}")


def main(argv) -> int:
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) > 2 or (len(argv) == 2 and not pathlib.Path(argv[1]).is_dir()):
        print(f"check_layers.py: {'no folder ' + repr(argv[1]) if len(argv) == 2 else 'one ROOT at most'}; "
              "usage: check_layers.py [ROOT]", file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1] if len(argv) == 2 else pathlib.Path(__file__).resolve().parent.parent).resolve()
    failed = False
    for room in ALLOWED:
        for path in sorted((root / room).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            for number, line, why in offences(root, path, room):
                print(f"{path.relative_to(root)}:{number}: {line}  ({why})", file=sys.stderr)
                failed = True
        for number, line, why in library_offences(root, room):
            print(f"{room}/CMakeLists.txt:{number}: {line}  ({why})", file=sys.stderr)
            failed = True
    if failed:
        return 1
    print("Include layering holds: app/ > audio/ > assets/, app/ > visual/, all > state/ and platform/; "
          "within platform/, each backend > backend_shared/ > win32/")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
