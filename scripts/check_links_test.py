#!/usr/bin/env python3
"""The Markdown check run on a small tree of its own: one file per case, each either let through
or reported, line by line, with the reason the check gives."""
import pathlib
import unittest

from tree_check import reports_by_file, run_over_tree

CHECK = pathlib.Path(__file__).resolve().parent / "check_links.py"

# What the cases point at.
FILES = {
    "docs/guide.md": "# Guide\n## The law, and `the stand`\n## Twice\n## Twice\n```\n# not a heading\n```\n",
    "docs/show.jpg": "",
    "docs/my notes.md": "# Notes\n",
    "tests/e2e/run.sh": "",
    "build/made.txt": "",
}

# (file, its text after a title line, what the check must say of each line: {line: report})
CASES = [
    ("docs/beside.md", "[the guide](guide.md)", {}),
    ("docs/missing.md", "[gone](gone.md)", {2: "link gone.md: no such file"}),
    ("docs/up.md", "[the tests](../tests/e2e/run.sh) and [a folder](../tests/)", {}),
    ("docs/up_missing.md", "[away](../tests/e2e/gone.sh)", {2: "link ../tests/e2e/gone.sh: no such file"}),
    ("from_top.md", "[the guide](/docs/guide.md), [not there](/guide.md)", {2: "link /guide.md: no such file"}),
    ("picture.md", "![the show](docs/show.jpg)", {}),
    ("picture_missing.md", "![the show](docs/show.png)", {2: "link docs/show.png: no such file"}),
    ("titled.md", '[the guide](docs/guide.md "Guide") then [x](docs/none.md "None")',
     {2: "link docs/none.md: no such file"}),
    ("spaced.md", "[notes](docs/my%20notes.md), [notes](<docs/my notes.md>)", {}),
    ("spaced_missing.md", "[notes](<docs/my old notes.md>)", {2: "link docs/my old notes.md: no such file"}),
    ("heading.md", "[law](docs/guide.md#the-law-and-the-stand)", {}),
    ("heading_wrong.md", "[law](docs/guide.md#the-law)",
     {2: "link docs/guide.md#the-law: no heading #the-law in docs/guide.md"}),
    ("heading_twice.md", "[again](docs/guide.md#twice-1), [thrice](docs/guide.md#twice-2)",
     {2: "link docs/guide.md#twice-2: no heading #twice-2 in docs/guide.md"}),
    ("heading_fenced.md", "[fenced](docs/guide.md#not-a-heading)",
     {2: "link docs/guide.md#not-a-heading: no heading #not-a-heading in docs/guide.md"}),
    ("heading_here.md", "## Here\n[here](#here), [there](#there)", {3: "link #there: no heading #there in heading_here.md"}),
    ("heading_of_picture.md", "[a](docs/show.jpg#top)", {2: "link docs/show.jpg#top: a fragment of what is no Markdown file"}),
    ("away.md", "[a site](https://example.org/none.md), [mail](mailto:a@b.invalid), [x](//example.org/y)", {}),
    ("fenced.md", "```\n[gone](gone.md) `tests/gone.sh`\n```\n~~~\n[gone](gone.md)\n~~~", {}),
    ("in_code.md", "`[gone](gone.md)` is how a link is written", {}),
    ("definition.md", "[guide]: docs/guide.md\n[gone]: docs/gone.md", {3: "link docs/gone.md: no such file"}),
    ("named.md", "`tests/e2e/run.sh`, `tests/e2e/run.sh --help`, `docs/`, (`docs/guide.md`).", {}),
    ("named_missing.md", "run `tests/e2e/gone.sh [RUN...]`", {2: "`tests/e2e/gone.sh`: no such file in the tree"}),
    ("named_patterns.md", "`tests/e2e/*.sh`, `docs/<topic>.md`, `tests/${x}`, `docs/{a,b}.md`", {}),
    ("named_outside.md", "`build/release/quorvanelt`, `lib/suite.sh`, `/usr/share/doc/x`, `a/b`", {}),
    ("two_on_a_line.md", "[a](a.md) and [b](docs/guide.md) and [c](c.md)",
     {2: ["link a.md: no such file", "link c.md: no such file"]}),
]


def check_tree(cases):
    files = dict(FILES)
    files.update({path: f"# {path}\n{text}\n" for path, text, _ in cases})
    # Not ours to check: what builds and installs leave.
    for ignored in ("build/notes.md", "tests/web/node_modules/pkg/README.md", ".git/notes.md"):
        files[ignored] = "[gone](gone.md)\n"
    return run_over_tree(CHECK, files)


class MarkdownCheck(unittest.TestCase):
    def test_reports_each_reference_that_resolves_to_nothing(self):
        result = check_tree(CASES)
        self.assertEqual(result.returncode, 1, result.stderr)
        reported = reports_by_file(result.stdout)
        for path, text, expected in CASES:
            with self.subTest(path=path, text=text):
                lines = []
                for number, why in sorted(expected.items()):
                    lines += [f"{path}:{number}: {each}" for each in ([why] if isinstance(why, str) else why)]
                self.assertEqual(reported.get(path, []), lines)
        self.assertEqual(set(reported) - {path for path, _, _ in CASES}, set())

    def test_passes_a_tree_whose_references_resolve(self):
        result = check_tree([case for case in CASES if not case[2]])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))


if __name__ == "__main__":
    unittest.main()
