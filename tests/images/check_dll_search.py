#!/usr/bin/python3
"""Checks that a Windows program of ours keeps DLLs to the system folder.

    check_dll_search.py IMAGE --load-time kernel32,msvcrt

Before the program's first line runs, the loader resolves its imports: the
image must import at load time from the listed DLLs only (everything else
delay-loaded, after the program has restricted the search), and its load
configuration must ask for those imports from the system folder alone
(DependentLoadFlags = LOAD_LIBRARY_SEARCH_SYSTEM32). Prints every problem and
exits 1 when there is one.
"""
import argparse
import sys

import pefile

from image_report import report

LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800
# Where the field lies in a 32-bit load configuration; older pefile releases
# call it Reserved1.
DEPENDENT_LOAD_FLAGS_OFFSET = 54


def dll_stem(name):
    name = name.decode("ascii", "replace").lower()
    return name[:-4] if name.endswith(".dll") else name


def check(path, load_time):
    problems = []
    pe = pefile.PE(path)
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        if dll_stem(entry.dll) not in load_time:
            problems.append(f"imports {entry.dll.decode('ascii', 'replace')} at load time")
    config = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
    if config is None:
        problems.append("has no load configuration")
    elif config.struct.Size < DEPENDENT_LOAD_FLAGS_OFFSET + 2:
        problems.append(f"its load configuration of {config.struct.Size} bytes ends before the dependent load flags")
    else:
        offset = pe.get_offset_from_rva(pe.OPTIONAL_HEADER.DATA_DIRECTORY[10].VirtualAddress)
        flags = pe.get_word_from_offset(offset + DEPENDENT_LOAD_FLAGS_OFFSET)
        if flags != LOAD_LIBRARY_SEARCH_SYSTEM32:
            problems.append(f"dependent load flags {flags:#x}, not {LOAD_LIBRARY_SEARCH_SYSTEM32:#x}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("image")
    parser.add_argument("--load-time", required=True, help="DLL,... the image may import at load time")
    args = parser.parse_args()
    problems = check(args.image, set(args.load_time.lower().split(",")))
    return report(args.image, problems)


if __name__ == "__main__":
    sys.exit(main())
