#!/usr/bin/env python3
"""layer_links.py against objects made for it: one caller and one callee a
row, each in the folder the row names, compiled in a folder of the test's own.

    layer_links_test.py CXX NM
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name("layer_links.py")
CXX, NM = sys.argv[1:3] if len(sys.argv) >= 3 else ("c++", "nm")

# The caller's folder and what its library sees, the callee's folder, the
# function the callee defines and the caller calls, and the line the check
# says (None: the call keeps to the rule).
ROWS = [
    ("window", "window,os", "device", "platform::device::Listen",
     "window/caller.o calls platform::device::Listen(), defined in device, "
     "which window may not reach"),
    ("os", "os", "desktop", "platform::os::WakeTheWait",
     "os/caller.o calls platform::os::WakeTheWait(), defined in desktop, "
     "which os may not reach"),
    ("device", "device,render,gl,window,os", "window", "platform::window::Size", None),
    ("gl", "gl", "desktop", "platform::gl::native::MakeCurrent", None),
    ("render", "render,gl", "desktop", "platform::gl::native::MakeCurrent",
     "render/caller.o calls platform::gl::native::MakeCurrent(), defined in desktop, "
     "which render may not reach (the native half of gl/, which only gl/ calls)"),
]


def declaration(function):
    *space, name = function.split("::")
    return f"namespace {'::'.join(space)} {{ void {name}(); }}\n"


class LayerLinks(unittest.TestCase):
    def test_names_each_call_across_the_rule_and_only_those(self):
        for caller, sees, callee, function, said in ROWS:
            with self.subTest(caller=caller, callee=callee, function=function), \
                    tempfile.TemporaryDirectory() as folder:
                here = Path(folder)
                sources = {
                    "callee": declaration(function) + f"void {function}() {{}}\n",
                    "caller": declaration(function) + f"void Call() {{ {function}(); }}\n",
                }
                for name, text in sources.items():
                    (here / f"{name}.cpp").write_text(text)
                    subprocess.run([CXX, "-c", f"{name}.cpp", "-o", f"{name}.o"], cwd=here,
                                   check=True)
                (here / "layers.txt").write_text(
                    f"nm\t{NM}\n"
                    f"layer\tcallers\t{caller}\t{sees}\t{here / 'caller.o'}\n"
                    f"layer\tcallees\t{callee}\t{callee}\t{here / 'callee.o'}\n")
                run = subprocess.run([sys.executable, CHECK, here / "layers.txt"],
                                     capture_output=True, text=True)
                if said is None:
                    self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                else:
                    self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                    self.assertEqual(run.stdout.splitlines()[0], said)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
