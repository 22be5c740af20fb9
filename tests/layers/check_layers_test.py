#!/usr/bin/env python3
"""The layer check on small source trees: each case writes a few files into a fresh folder, runs
tools/check_layers.py on it and compares the verdict and the line that names the fault."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                     "tools", "check_layers.py")


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, includes in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                if isinstance(includes, str):  # a build file, written as it is
                    f.write(includes)
                    continue
                f.write("#pragma once\n")
                for target in includes:
                    f.write(f'#include "{target}"\n')
        done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    CASES = [
        # (what, files and their includes, expected exit status, a line the report must hold)
        ("layered includes pass",
         {"simulation/body.h": ["core/behavior.h", "engine/math.h"], "core/behavior.h": ["engine/scene.h"],
          "engine/scene.h": [], "engine/math.h": []},
         0, "layers ok"),
        ("a lower folder including a higher one is refused",
         {"core/fsm.h": ["reporting/analytics_manager.h"], "reporting/analytics_manager.h": []},
         1, "core/fsm.h includes reporting/analytics_manager.h (core may not include reporting)"),
        ("two folders including each other are a loop",
         {"levels/home.cpp": ["sandbox/sandbox_manager.h"], "levels/level.h": [],
          "sandbox/sandbox_manager.h": [], "sandbox/sandbox_manager.cpp": ["levels/level.h"]},
         1, "folder loop: levels <-> sandbox"),
        ("headers including each other are a loop",
         {"simulation/body.h": ["simulation/universe.h"], "simulation/universe.h": ["simulation/body.h"]},
         1, "header loop: simulation/body.h simulation/universe.h"),
        ("a test program may include only what the libraries it links build, its helpers' includes too",
         {"CMakeLists.txt": "tessaly_folder_library(core tessaly_engine)\n"
                            "tessaly_folder_library(levels tessaly_core)\n",
          "tests/CMakeLists.txt": "set(TESSALY_TEST_LIBRARIES_fsm tessaly_core)\n",
          "tests/fsm/fsm_test.cpp": ["core/fsm.h", "tests/support/machines.h"],
          "tests/support/machines.h": ["levels/navigation_fsm.h"],
          "core/fsm.h": ["engine/scene.h"], "engine/scene.h": [], "levels/navigation_fsm.h": ["core/fsm.h"]},
         1, "tests/support/machines.h includes levels/navigation_fsm.h, but test_fsm links only tessaly_core"),
        ("a test program linking a library may include the folders below it",
         {"CMakeLists.txt": "tessaly_folder_library(core tessaly_engine)\n"
                            "tessaly_folder_library(levels tessaly_core)\n",
          "tests/CMakeLists.txt": "set(TESSALY_TEST_LIBRARIES_fsm tessaly_levels)\n",
          "tests/fsm/fsm_test.cpp": ["core/fsm.h", "engine/scene.h", "levels/navigation_fsm.h"],
          "core/fsm.h": ["engine/scene.h"], "engine/scene.h": [], "levels/navigation_fsm.h": ["core/fsm.h"]},
         0, "layers ok"),
        ("sources of one folder may use each other's headers",
         {"simulation/body.h": [], "simulation/body.cpp": ["simulation/universe.h"],
          "simulation/universe.h": [], "simulation/universe.cpp": ["simulation/body.h"]},
         0, "layers ok"),
    ]

    def test_cases(self):
        for what, files, status, line in self.CASES:
            with self.subTest(what):
                code, out = run_check(files)
                self.assertEqual(code, status, out)
                self.assertIn(line, out)


if __name__ == "__main__":
    unittest.main()
