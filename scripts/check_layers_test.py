#!/usr/bin/env python3
"""The layering check run on a small tree of its own: one file per case, each either let through
or reported with the reason the check gives."""
import pathlib
import unittest

from tree_check import reports_by_file, run_over_tree

CHECK = pathlib.Path(__file__).resolve().parent / "check_layers.py"

# Headers the cases include, so that those written beside a file resolve as the compiler would.
HEADERS = ["audio/sound_server.h", "visual/surfaces.h", "visual/helix_stamp.h", "state/shared_state.h",
           "assets/asset_store.h", "platform/platform.h", "platform/win32/backend.h",
           "platform/backend_shared/play_clock.h", "platform/sdl/sdl_backend.h", "platform/web/web_bridge.h"]

# (file, its include line, what the check must say of it; None for a line it lets through)
CASES = [
    ("visual/quoted.cpp", '#include "audio/sound_server.h"', "visual/ may not include audio/"),
    ("visual/angled.cpp", "#include <audio/sound_server.h>", "visual/ may not include audio/"),
    ("visual/folded.cpp", '#include "visual/../audio/sound_server.h"', "visual/ may not include audio/"),
    ("visual/folded_angled.cpp", "#  include <state/../audio/sound_server.h>", "visual/ may not include audio/"),
    ("visual/beside_up.cpp", '#include "../audio/sound_server.h"', "visual/ may not include audio/"),
    ("platform/win32/deep_up.cpp", '#include "../../visual/surfaces.h"', "platform/ may not include visual/"),
    ("audio/reaches_visual.cpp", '#include "visual/surfaces.h"', "audio/ may not include visual/"),
    ("assets/reaches_visual.cpp", '#include "visual/surfaces.h"', "assets/ may not include visual/"),
    ("assets/reaches_audio.cpp", "#include <audio/sound_server.h>", "assets/ may not include audio/"),
    ("state/reaches_platform.cpp", '#include "platform/platform.h"', "state/ may not include platform/"),
    ("visual/reaches_tests.cpp", '#include "tests/visual/visual_state.h"', "visual/ may not include tests/"),
    ("visual/system_header.cpp", "#include <SDL2/SDL.h>", "only platform/ includes the system's own headers"),
    ("audio/song_from_assets.cpp", '#include "assets/asset_store.h"', None),
    ("visual/shared_state.cpp", "#include <state/shared_state.h>", None),
    ("visual/beside.cpp", '#include "helix_stamp.h"', None),
    ("visual/folded_home.cpp", '#include "audio/../visual/surfaces.h"', None),
    ("platform/win32/beside_up.cpp", '#include "../platform.h"', None),
    ("app/everything.cpp", '#include "audio/sound_server.h"', None),
    ("platform/system_header.cpp", "#include <SDL2/SDL.h>", None),
    ("visual/standard_header.cpp", "#include <cstdint>", None),
    # Within platform/: what only the backends use is the backends' alone, and a backend is nobody else's.
    ("platform/win32/reaches_shared.cpp", '#include "platform/backend_shared/play_clock.h"',
     "platform/win32/ may not include platform/backend_shared/"),
    ("platform/win32/beside_up_shared.cpp", '#include "../backend_shared/play_clock.h"',
     "platform/win32/ may not include platform/backend_shared/"),
    ("platform/win32/reaches_backend.cpp", "#include <platform/sdl/sdl_backend.h>",
     "platform/win32/ may not include platform/sdl/"),
    ("platform/top_reaches_shared.h", '#include "backend_shared/play_clock.h"',
     "platform/ may not include platform/backend_shared/"),
    ("platform/backend_shared/reaches_backend.cpp", '#include "platform/web/web_bridge.h"',
     "platform/backend_shared/ may not include platform/web/"),
    ("platform/sdl/reaches_other_backend.cpp", '#include "../web/web_bridge.h"',
     "platform/sdl/ may not include platform/web/"),
    ("audio/reaches_shared.cpp", '#include "platform/backend_shared/play_clock.h"',
     "audio/ may not include platform/backend_shared/"),
    ("app/reaches_core.cpp", '#include "platform/win32/backend.h"', "app/ may not include platform/win32/"),
    ("platform/sdl/takes_shared.cpp", '#include "platform/backend_shared/play_clock.h"', None),
    ("platform/web/beside_up_shared.cpp", '#include "../backend_shared/play_clock.h"', None),
    ("platform/sdl/beside_own.cpp", '#include "sdl_backend.h"', None),
    ("platform/recording/takes_core.cpp", '#include "platform/win32/backend.h"', None),
    ("platform/backend_shared/takes_core.cpp", '#include "platform/win32/backend.h"', None),
    ("platform/new_port/takes_shared.cpp", '#include "platform/backend_shared/play_clock.h"', None),
    ("platform/win32/takes_top.cpp", '#include "platform/platform.h"', None),
    # The build links each room to exactly the rooms its includes may reach.
    ("assets/CMakeLists.txt", "qz_add_room(assets USES state platform)", None),
    ("app/CMakeLists.txt", "qz_add_room(app USES audio assets visual state platform APART main.cpp)", None),
    ("audio/CMakeLists.txt", "qz_add_room(audio USES assets state)",
     "audio/ USES assets, state; its includes may reach assets, platform, state"),
    ("visual/CMakeLists.txt", "qz_add_room(visual USES audio state platform)",
     "visual/ USES audio, platform, state; its includes may reach platform, state"),
    ("state/CMakeLists.txt", "qz_add_room(status)", "state/ builds its room as qz_add_room(state ...)"),
]


def check_tree(cases):
    files = {header: "#pragma once\n" for header in HEADERS}
    files.update({path: f"// {path}\n{line}\nint x;\n" for path, line, _ in cases})
    return run_over_tree(CHECK, files)


class LayeringCheck(unittest.TestCase):
    def test_reports_each_offending_line_in_either_spelling(self):
        result = check_tree(CASES)
        self.assertEqual(result.returncode, 1, result.stderr)
        reported = reports_by_file(result.stderr)
        for path, line, why in CASES:
            with self.subTest(path=path, line=line):
                if why is None:
                    self.assertNotIn(path, reported)
                else:
                    self.assertEqual(reported.get(path), [f"{path}:2: {line.strip()}  ({why})"])
        self.assertEqual(set(reported) - {path for path, _, _ in CASES}, set())

    def test_passes_a_tree_that_keeps_the_rule(self):
        result = check_tree([case for case in CASES if case[2] is None])
        self.assertEqual((result.returncode, result.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
