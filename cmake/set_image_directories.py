#!/usr/bin/python3
"""Fills in two directories of a linked image that GNU ld 2.40 leaves empty.

    set_image_directories.py IMAGE MAP

- The load configuration: ld links the structure `_load_config_used`
  (win32/load_config.cpp) but does not point the directory at it. Its own
  first field, its size, becomes the directory's size.
- The delay imports, where the image has any: each delay-import library made
  by dlltool brings a descriptor; ld lays them out one after the other with
  the zero entry of win32/delay_import_end.cpp after them, but points no
  directory at them. Windows' loader does not need it; every tool that lists
  an image's DLLs, and the image checks, do. Every import slot must start
  out at its call stub: ld 2.40 drops the stubs that nothing calls by name,
  and such a slot would send the first call to address zero.

The linker map says where each structure landed. Fails, naming the reason,
when the image or the map is not as expected, so that no image leaves the
build without them.
"""
import re
import struct
import sys

import pefile

LOAD_CONFIG_DIRECTORY = 10
DELAY_IMPORT_DIRECTORY = 13
DESCRIPTOR_SIZE = 32
LOAD_CONFIG = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+_+load_config_used\s*$")
DELAY_DESCRIPTOR = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+_+DELAY_IMPORT_DESCRIPTOR_\S+\s*$")


def fail(message):
    print(f"set_image_directories: {message}", file=sys.stderr)
    sys.exit(1)


class Image:
    """The linked image, read through pefile; only the directories change."""

    def __init__(self, data):
        try:
            self.pe = pefile.PE(data=data, fast_load=True)
        except pefile.PEFormatError as error:
            fail(f"not a PE image: {error}")
        if self.pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE:
            fail("not a 32-bit image")
        self.base = self.pe.OPTIONAL_HEADER.ImageBase

    def bytes_at(self, rva, length):
        # Only bytes a section holds in the file: the loader maps nothing else.
        for section in self.pe.sections:
            start = section.VirtualAddress
            if start <= rva and rva + length <= start + min(section.Misc_VirtualSize, section.SizeOfRawData):
                return self.pe.get_data(rva, length)
        fail(f"no section of the image holds RVA {rva:#x}")

    def dword(self, rva):
        return struct.unpack("<I", self.bytes_at(rva, 4))[0]

    def text(self, rva):
        return self.pe.get_string_at_rva(rva).decode("ascii", "replace")

    def set_directory(self, index, rva, size):
        directory = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[index]
        directory.VirtualAddress = rva
        directory.Size = size

    def data(self):
        return self.pe.write()


def addresses(map_path, pattern):
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        return sorted(int(match.group(1), 16) for match in map(pattern.match, lines) if match)


def set_load_config(image, map_path):
    found = addresses(map_path, LOAD_CONFIG)
    if len(found) != 1:
        fail(f"{map_path} names _load_config_used {len(found)} times, not once")
    rva = found[0] - image.base
    image.set_directory(LOAD_CONFIG_DIRECTORY, rva, image.dword(rva))


def check_slots(image, descriptor):
    _, name, _, iat, names = struct.unpack("<IIIII", image.bytes_at(descriptor, 20))
    dll = image.text(name)
    slot = 0
    while image.dword(names + 4 * slot) != 0:
        if image.dword(iat + 4 * slot) == 0:
            fail(f"delay-import slot {slot} of {dll} has no call stub: some code calls {dll} through its "
                 f"import pointer (compiled with DECLSPEC_IMPORT not empty?)")
        slot += 1


def set_delay_imports(image, map_path):
    found = [address - image.base for address in addresses(map_path, DELAY_DESCRIPTOR)]
    if not found:
        return
    first = found[0]
    if found != [first + DESCRIPTOR_SIZE * i for i in range(len(found))]:
        fail("the delay-import descriptors do not lie one after the other")
    if any(image.bytes_at(first + DESCRIPTOR_SIZE * len(found), DESCRIPTOR_SIZE)):
        fail("no zero entry after the delay-import descriptors (win32/delay_import_end.cpp not linked?)")
    for descriptor in found:
        check_slots(image, descriptor)
    image.set_directory(DELAY_IMPORT_DIRECTORY, first, DESCRIPTOR_SIZE * (len(found) + 1))


def main():
    if len(sys.argv) != 3:
        fail("usage: set_image_directories.py IMAGE MAP")
    image_path, map_path = sys.argv[1:]
    with open(image_path, "rb") as file:
        image = Image(file.read())
    set_load_config(image, map_path)
    set_delay_imports(image, map_path)
    with open(image_path, "r+b") as file:
        file.write(image.data())


if __name__ == "__main__":
    main()
