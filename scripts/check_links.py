#!/usr/bin/env python3
"""Checks that the Markdown files point at what is there.

In every Markdown file of the tree (build/, hidden folders and node_modules/ left out):
- each relative link or picture, [text](target) or ![alt](target), and each reference
  definition, [name]: target, must name a file or folder that exists, taken from the linking
  file's folder (from the top of the tree when it begins with /); a #fragment must be a heading
  of the file named (of the linking file itself when the link is #fragment alone), spelled as
  GitHub makes its anchors;
- each path of the tree named in backquotes, `tests/e2e/run.sh`, must exist: a word beginning
  with one of the tree's top-level folders and a slash, taken from the top of the tree (words
  holding * < > { } or $, patterns and placeholders, are passed over).
Links with a scheme (https:, mailto:) are not followed. Text in fenced code blocks is no link.

Fails with one line for each that does not resolve: file:line: what, and why.

usage: check_links.py [ROOT]   (ROOT: the tree to check; the repository by default)
"""
import pathlib
import re
import sys
import urllib.parse

SKIPPED = {"build", "node_modules"}
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*(?:<([^>]*)>|([^)\s]*))(?:\s+\"[^\"]*\")?\s*\)")
DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
FENCE = re.compile(r"^ {0,3}(```|~~~)")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")
UNNAMEABLE = set("*<>{}$")


def markdown_files(root: pathlib.Path):
    for path in sorted(root.rglob("*.md")):
        parts = path.relative_to(root).parts
        if any(part in SKIPPED or part.startswith(".") for part in parts[:-1]):
            continue
        yield path


def prose_lines(text: str):
    """(line number, line) for each line outside fenced code blocks."""
    fenced = None
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line)
        if fence:
            if fenced is None:
                fenced = fence.group(1)
            elif fence.group(1) == fenced:
                fenced = None
            continue
        if fenced is None:
            yield number, line


def anchor(heading: str) -> str:
    """A heading's anchor as GitHub makes it: the text as shown, lower case, its punctuation
    dropped (but - and _), each space a hyphen."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link shows its text
    text = text.lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(path: pathlib.Path):
    found, seen = set(), {}
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        heading = HEADING.match(line)
        if not heading:
            continue
        name = anchor(heading.group(1))
        count = seen.get(name, 0)
        seen[name] = count + 1
        found.add(name if count == 0 else f"{name}-{count}")
    return found


def link_offence(root: pathlib.Path, source: pathlib.Path, target: str):
    """Why a link from source does not resolve; None when it does or is not ours to follow."""
    if not target or SCHEME.match(target) or target.startswith("//"):
        return None
    path_part, _, fragment = target.partition("#")
    path_part = urllib.parse.unquote(path_part)
    if not path_part:
        named = source
    elif path_part.startswith("/"):
        named = root / path_part.lstrip("/")
    else:
        named = source.parent / path_part
    if not named.exists():
        return "no such file"
    if fragment:
        if named.is_dir() or named.suffix != ".md":
            return "a fragment of what is no Markdown file"
        if urllib.parse.unquote(fragment).lower() not in anchors(named):
            return f"no heading #{fragment} in {named.relative_to(root).as_posix()}"
    return None


def named_paths(line: str, rooms):
    """The words of the line's code spans that name a path of the tree."""
    for span in CODE_SPAN.finditer(line):
        for word in span.group(2).split():
            word = word.strip("\"'()[],;:.").rstrip("/") or word
            if "/" in word and word.split("/")[0] in rooms and not UNNAMEABLE & set(word):
                yield word


def offences(root: pathlib.Path):
    rooms = {p.name for p in root.iterdir() if p.is_dir() and p.name not in SKIPPED and not p.name.startswith(".")}
    for path in markdown_files(root):
        shown = path.relative_to(root).as_posix()
        for number, line in prose_lines(path.read_text(encoding="utf-8")):
            without_code = CODE_SPAN.sub("", line)
            targets = [m.group(1) or m.group(2) for m in LINK.finditer(without_code)]
            definition = DEFINITION.match(without_code)
            if definition:
                targets.append(definition.group(1))
            for target in targets:
                why = link_offence(root, path, target)
                if why:
                    yield f"{shown}:{number}: link {target}: {why}"
            for word in named_paths(line, rooms):
                if not (root / word).exists():
                    yield f"{shown}:{number}: `{word}`: no such file in the tree"


def main(argv):
    if len(argv) > 1 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent).resolve()
    if not root.is_dir():
        print(f"check_links.py: {root} is not a folder", file=sys.stderr)
        return 2
    found = list(offences(root))
    for line in found:
        print(line)
    if found:
        print(f"check_links.py: {len(found)} reference(s) in the Markdown resolve to nothing", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
