#!/usr/bin/env python3
"""The check that a build compiles each source once, run on small compilation databases of its
own: each case either passes, or fails naming each source compiled more than once and its targets.

usage: check_compiled_once_test.py [CMAKE]   (CMAKE: the cmake to run the check with; default cmake)
"""
import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parent / "check_compiled_once.cmake"
CMAKE = "cmake"
TREE = "/src"


def compiled(file, target, directory="/build", output=True):
    """An entry as CMake writes it: the object named by "output", or only in the command."""
    obj = f"{directory}/CMakeFiles/{target}.dir/{pathlib.PurePosixPath(file).name}.o"
    entry = {"directory": directory, "command": f"/usr/bin/c++ -I/src -o {obj} -c {file}", "file": file}
    if output:
        entry["output"] = obj
    return entry


# (case, the database's entries, the lines the check must print; None for a database it passes)
CASES = [
    ("each source once", [compiled("/src/audio/a.cpp", "qz_audio"), compiled("/src/tests/a_test.cpp", "t")], None),
    ("one name in two folders", [compiled("/src/audio/sound.cpp", "qz_audio"),
                                 compiled("/src/platform/sdl/sound.cpp", "qz_sdl_sound")], None),
    ("nothing compiled", [], None),
    ("a test lists a library's source again",
     [compiled("/src/platform/win32/direct_sound.cpp", "qz_win32_sound"),
      compiled("/src/tests/audio/pattern_test.cpp", "audio-tests"),
      compiled("/src/platform/win32/direct_sound.cpp", "audio-tests")],
     ["platform/win32/direct_sound.cpp is compiled 2 times, by qz_win32_sound, audio-tests"]),
    ("spelled through .. and relative to the build's folder",
     [compiled("/src/audio/fill_song.cpp", "qz_audio"),
      compiled("../src/tests/../audio/fill_song.cpp", "web-tests", directory="/build"),
      compiled("/src/audio/./fill_song.cpp", "audio-device-tests")],
     ["audio/fill_song.cpp is compiled 3 times, by qz_audio, web-tests, audio-device-tests"]),
    ("the object named only in the command, as CMake 3.25 writes it",
     [compiled("/src/state/shared_state.cpp", "qz_state", output=False),
      compiled("/src/state/shared_state.cpp", "audio-tests", output=False)],
     ["state/shared_state.cpp is compiled 2 times, by qz_state, audio-tests"]),
    ("two sources, each named",
     [compiled("/src/a.cpp", "x"), compiled("/src/b.cpp", "x"), compiled("/src/a.cpp", "y"),
      compiled("/src/b.cpp", "z")],
     ["a.cpp is compiled 2 times, by x, y", "b.cpp is compiled 2 times, by x, z"]),
    ("outside the tree, named whole", [compiled("/gen/items.S", "qz_embedded"), compiled("/gen/items.S", "t")],
     ["/gen/items.S is compiled 2 times, by qz_embedded, t"]),
]


def run_check(folder, database_text):
    database = folder / "compile_commands.json"
    database.write_text(database_text)
    stamp = folder / "checked.stamp"
    stamp.unlink(missing_ok=True)
    result = subprocess.run([CMAKE, f"-DDATABASE={database}", f"-DSOURCE_DIR={TREE}", f"-DSTAMP={stamp}",
                             "-P", str(CHECK)], capture_output=True, text=True)
    return result, stamp.exists()


class CompiledOnce(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = pathlib.Path(temp)
            for case, entries, expected in CASES:
                with self.subTest(case):
                    result, stamped = run_check(folder, json.dumps(entries, indent=2))
                    said = [line for line in result.stderr.splitlines() if " is compiled " in line]
                    if expected is None:
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.assertTrue(stamped, "a passing check leaves its stamp")
                        self.assertEqual(said, [])
                    else:
                        self.assertNotEqual(result.returncode, 0, "passed a database with a source compiled twice")
                        self.assertFalse(stamped, "a failing check leaves no stamp")
                        self.assertEqual(said, expected)

    def test_a_missing_or_broken_database_is_an_error(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = pathlib.Path(temp)
            for case, text in [("not JSON", "{ this is not"), ("not a list", '"compile_commands"')]:
                with self.subTest(case):
                    result, stamped = run_check(folder, text)
                    self.assertNotEqual(result.returncode, 0)
                    self.assertFalse(stamped)
                    self.assertIn("check_compiled_once:", result.stderr)
            result = subprocess.run([CMAKE, f"-DDATABASE={folder}/none.json", "-P", str(CHECK)],
                                    capture_output=True, text=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("does not exist", result.stderr)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        CMAKE = sys.argv.pop(1)
    unittest.main()
