"""The frame both read-back checks of packtool's launchers run in: the
command line, each built launcher variant through every case, a line per
run, and the failures at the end. The exit status is 1 when a case failed
or none ran (a missing launcher counts as a failure, not as a skip).
"""

import os
import shutil
import sys
import tempfile

VARIANTS = {"six": "base-six.exe", "nine": "base-nine.exe"}


def projector(work):
    """The stand-in projector built beside the launchers, which run() copies
    into work once: a Windows program, as packtool takes no other. A case may
    give packtool a launcher of its own making in work, so the projector is
    never looked for beside the launcher."""
    return os.path.join(work, "projector.exe")


def run(argv, script, cases):
    """cases(work) gives (label, check) pairs; check(packtool, launcher,
    work, failures) appends what it finds wrong to failures."""
    if len(argv) != 3:
        sys.stderr.write("usage: %s PACKTOOL WINDOWS_BIN_DIR\n" % script)
        return 2
    packtool, bin_dir = argv[1:]
    failures, checked = [], 0
    with tempfile.TemporaryDirectory() as work:
        stand_in = os.path.join(bin_dir, "projector.exe")
        if not os.path.exists(stand_in):
            print("FAILED: %s is missing: build the windows preset first" % stand_in)
            return 1
        shutil.copyfile(stand_in, projector(work))
        every_case = cases(work)
        for launcher in VARIANTS.values():
            path = os.path.join(bin_dir, launcher)
            if not os.path.exists(path):
                failures.append("%s is missing: build the windows preset first" % path)
                continue
            for label, check in every_case:
                before = len(failures)
                check(packtool, path, work, failures)
                checked += 1
                print("%s %s: %s" % (launcher, label, "passed" if len(failures) == before else "FAILED"))
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures or checked == 0 else 0
