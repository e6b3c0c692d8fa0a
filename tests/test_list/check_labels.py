#!/usr/bin/env python3
"""Checks a build's test list: every test of a program made by qz_add_test carries each label the
program was given, so that `ctest -L LABEL` runs every one of them.

usage: check_labels.py CTEST BUILD GIVEN
  CTEST  the ctest to list the tests with
  BUILD  the build folder
  GIVEN  the labels given, a line per program: its path, a tab, its labels joined by commas
"""
import json
import os
import subprocess
import sys


def read_given(path):
    given = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            if not line.strip():
                continue
            program, _, labels = line.rstrip("\n").partition("\t")
            given[os.path.realpath(program)] = {label for label in labels.split(",") if label}
    return given


def labels_of(test):
    labels = set()
    for prop in test.get("properties", []):
        if prop.get("name") == "LABELS":
            labels.update(prop.get("value", []))
    return labels


def faults(given, tests):
    """Each test that lacks a label its program was given, and each program with no test listed."""
    found = []
    listed = set()
    for test in tests:
        command = test.get("command") or []
        program = os.path.realpath(command[0]) if command else None
        if program not in given:
            continue
        listed.add(program)
        missing = given[program] - labels_of(test)
        if missing:
            found.append(f"{test['name']} ({os.path.basename(program)}) lacks {', '.join(sorted(missing))}")
    for program in sorted(set(given) - listed):
        found.append(f"{os.path.basename(program)}: none of its tests is listed (is it built?)")
    return found


def main(argv) -> int:
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) != 4:
        print("check_labels.py: three arguments wanted; usage: check_labels.py CTEST BUILD GIVEN", file=sys.stderr)
        return 2
    ctest, build, given_path = argv[1:]
    try:
        given = read_given(given_path)
    except OSError as error:
        print(f"check_labels.py: cannot read {given_path}: {error.strerror}", file=sys.stderr)
        return 2
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True)
    if listing.returncode != 0:
        print(f"check_labels.py: {ctest} could not list the tests: {listing.stderr.strip()}", file=sys.stderr)
        return 1
    found = faults(given, json.loads(listing.stdout).get("tests", []))
    for fault in found:
        print(fault, file=sys.stderr)
    if found:
        return 1
    print(f"Every test of the {len(given)} programs carries each label its program was given")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
