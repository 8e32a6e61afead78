#!/usr/bin/python3
"""Checks one program of the Windows build with pefile.

    check_image.py IMAGE --length N [--icons 16x1,32x4,...]

The image must be exactly N bytes, a 32-bit i386 GUI program that imports
only the system DLLs the programs may use, with no manifest and no version
information. With --icons it must carry one icon group, MAINICON, whose
entries agree with their icon bitmaps and give exactly the listed sizes and
bit counts. Prints every problem and exits 1 when there is one.
"""
import argparse
import struct
import sys

import pefile

from image_report import report

ALLOWED_DLLS = {"kernel32", "user32", "shell32", "winmm", "msvcrt"}
RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]


def resources(pe, type_id):
    """(name, data) of each resource of a type, first language only."""
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in root.entries if root is not None else []:
        if kind.id != type_id:
            continue
        for entry in kind.directory.entries:
            language = entry.directory.entries[0]
            name = str(entry.name) if entry.name is not None else entry.id
            yield name, pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)


def dll_stem(name):
    name = name.decode("ascii", "replace").lower()
    return name[:-4] if name.endswith(".dll") else name


def icon_shapes(pe, group, problems):
    """The (size, bits) of every icon of a group, checked against its bitmap."""
    icons = dict(resources(pe, RT_ICON))
    reserved, kind, count = struct.unpack_from("<HHH", group)
    if kind != 1 or len(group) < 6 + 14 * count:
        problems.append("the icon group's directory is broken")
        return []
    shapes = []
    for i in range(count):
        width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        width, height = width or 256, height or 256
        icon = icons.get(icon_id)
        if icon is None:
            problems.append(f"icon {icon_id} is missing")
            continue
        if icon[:4] == b"\x89PNG" or len(icon) < 40:
            problems.append(f"icon {icon_id} is no bitmap")
            continue
        header_size, bmp_width, bmp_height, bmp_planes, bmp_bits = struct.unpack_from("<IiiHH", icon)
        expected = (40, width, 2 * height, 1, bits)
        if (header_size, bmp_width, bmp_height, bmp_planes, bmp_bits) != expected or planes != 1:
            problems.append(f"icon {icon_id}: its bitmap header disagrees with the group entry")
        if size != len(icon):
            problems.append(f"icon {icon_id}: the group gives {size} bytes, the icon has {len(icon)}")
        if colours != (1 << bits if bits < 8 else 0):
            problems.append(f"icon {icon_id}: colour count {colours} for {bits} bits")
        shapes.append(f"{width}x{bits}" if width == height else f"{width}x{height}x{bits}")
    return shapes


def check(path, length, icons):
    problems = []
    with open(path, "rb") as image:
        data = image.read()
    if len(data) != length:
        problems.append(f"{len(data)} bytes instead of {length}")
    pe = pefile.PE(data=data)
    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]:
        problems.append(f"machine {pe.FILE_HEADER.Machine:#x}, not i386")
    if pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE:
        problems.append("not a 32-bit image")
    if pe.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]:
        problems.append(f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not a GUI program")
    imports = [entry.dll for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    imports += [entry.dll for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    for dll in imports:
        if dll_stem(dll) not in ALLOWED_DLLS:
            problems.append(f"imports {dll.decode('ascii', 'replace')}")
    if list(resources(pe, RT_MANIFEST)):
        problems.append("carries a manifest")
    if list(resources(pe, RT_VERSION)):
        problems.append("carries version information")
    if icons is not None:
        groups = list(resources(pe, RT_GROUP_ICON))
        if [name for name, _ in groups] != ["MAINICON"]:
            problems.append(f"icon groups {[name for name, _ in groups]}, not MAINICON alone")
        else:
            shapes = icon_shapes(pe, groups[0][1], problems)
            if sorted(shapes) != sorted(icons):
                problems.append(f"icons {sorted(shapes)}, expected {sorted(icons)}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("image")
    parser.add_argument("--length", type=int, required=True)
    parser.add_argument("--icons", help="SIZExBITS,... of MAINICON's images")
    args = parser.parse_args()
    icons = args.icons.split(",") if args.icons else None
    problems = check(args.image, args.length, icons)
    return report(args.image, problems)


if __name__ == "__main__":
    sys.exit(main())
