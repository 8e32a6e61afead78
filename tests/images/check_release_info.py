#!/usr/bin/python3
"""Checks what a Windows program says of its build, with pefile.

    check_release_info.py IMAGE --link-time N [--version X.Y.Z]

The PE header's link time must be N (the build's SOURCE_DATE_EPOCH, never
the clock). With --version the program must carry one version resource
whose numbers and texts name that version; without it, none (the launcher
and the player, whose bytes every package holds). Prints every problem and
exits 1 when there is one.
"""
import argparse
import sys

import pefile

from image_report import report


def version_problems(pe, version):
    infos = getattr(pe, "VS_FIXEDFILEINFO", None)
    if version is None:
        return ["carries version information"] if infos else []
    if not infos:
        return ["carries no version information"]
    problems = []
    numbers = [int(part) for part in version.split(".")] + [0]
    fixed = infos[0]
    for name, high, low in (("file", fixed.FileVersionMS, fixed.FileVersionLS),
                            ("product", fixed.ProductVersionMS, fixed.ProductVersionLS)):
        found = [high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF]
        if found != numbers:
            problems.append(f"{name} version numbers {found}, not {numbers}")
    strings = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    for key in ("FileVersion", "ProductVersion"):
        if strings.get(key) != version:
            problems.append(f"{key} is {strings.get(key)!r}, not {version!r}")
    for key in ("FileDescription", "OriginalFilename", "ProductName"):
        if not strings.get(key):
            problems.append(f"no {key}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("image")
    parser.add_argument("--link-time", type=int, required=True)
    parser.add_argument("--version")
    args = parser.parse_args()
    pe = pefile.PE(args.image)
    problems = version_problems(pe, args.version)
    if pe.FILE_HEADER.TimeDateStamp != args.link_time:
        problems.append(f"link time {pe.FILE_HEADER.TimeDateStamp}, not {args.link_time}")
    return report(args.image, problems)


if __name__ == "__main__":
    sys.exit(main())
