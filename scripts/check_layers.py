#!/usr/bin/env python3
"""Checks that includes run one way: app/ over visual/, audio/, assets/, all over platform/.

Reads every #include line of the rooms and fails with the first offending line of each file.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c", ".S", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# What each room may include of ours (by top-level folder).
ALLOWED = {
    "platform": {"platform"},
    "visual": {"visual", "platform"},
    "audio": {"audio", "visual", "assets", "platform"},
    "assets": {"assets", "visual", "platform"},
    "app": {"app", "visual", "audio", "assets", "platform"},
}
OURS = {"app", "assets", "audio", "visual", "platform", "resources", "tools", "tests", "bench"}
# System headers only platform/ may name: the program reaches them through platform/platform.h.
PLATFORM_ONLY = re.compile(r"^(SDL2?/|SDL[_.]|windows\.h$|mmsystem\.h$|dsound\.h$|emscripten)", re.I)


def offences(path: pathlib.Path, room: str):
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        quote, name = match.groups()
        top = name.split("/", 1)[0]
        if quote == '"' and top in OURS and top not in ALLOWED[room]:
            yield number, line.strip(), f"{room}/ may not include {top}/"
        if room != "platform" and PLATFORM_ONLY.match(name):
            yield number, line.strip(), "only platform/ includes the system's own headers"


def main() -> int:
    failed = False
    for room in ALLOWED:
        for path in sorted((ROOT / room).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            for number, line, why in offences(path, room):
                print(f"{path.relative_to(ROOT)}:{number}: {line}  ({why})", file=sys.stderr)
                failed = True
    if failed:
        return 1
    print("Include layering holds: app/ > visual/ audio/ assets/ > platform/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
