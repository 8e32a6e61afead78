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

LOAD_CONFIG_DIRECTORY = 10
DELAY_IMPORT_DIRECTORY = 13
DESCRIPTOR_SIZE = 32
LOAD_CONFIG = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+_+load_config_used\s*$")
DELAY_DESCRIPTOR = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+_+DELAY_IMPORT_DESCRIPTOR_\S+\s*$")


def fail(message):
    print(f"set_image_directories: {message}", file=sys.stderr)
    sys.exit(1)


class Image:
    def __init__(self, data):
        self.data = data
        headers_at = struct.unpack_from("<I", data, 0x3C)[0]
        if data[headers_at:headers_at + 4] != b"PE\0\0":
            fail("not a PE image")
        self.section_count, optional_size = struct.unpack_from("<H12xH", data, headers_at + 6)
        self.optional_at = headers_at + 24
        self.sections_at = self.optional_at + optional_size
        if struct.unpack_from("<H", data, self.optional_at)[0] != 0x10B:
            fail("not a 32-bit image")
        self.base = struct.unpack_from("<I", data, self.optional_at + 28)[0]

    def offset(self, rva):
        for i in range(self.section_count):
            virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from(
                "<IIII", self.data, self.sections_at + 40 * i + 8)
            if virtual_address <= rva < virtual_address + min(virtual_size, raw_size):
                return raw_offset + rva - virtual_address
        fail(f"no section of the image holds RVA {rva:#x}")

    def dword(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def text(self, rva):
        start = self.offset(rva)
        return bytes(self.data[start:self.data.index(b"\0", start)]).decode("ascii", "replace")

    def set_directory(self, index, rva, size):
        struct.pack_into("<II", self.data, self.optional_at + 96 + 8 * index, rva, size)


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
    _, name, _, iat, names = struct.unpack_from("<IIIII", image.data, image.offset(descriptor))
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
    end = image.offset(first + DESCRIPTOR_SIZE * len(found))
    if any(image.data[end:end + DESCRIPTOR_SIZE]):
        fail("no zero entry after the delay-import descriptors (win32/delay_import_end.cpp not linked?)")
    for descriptor in found:
        check_slots(image, descriptor)
    image.set_directory(DELAY_IMPORT_DIRECTORY, first, DESCRIPTOR_SIZE * (len(found) + 1))


def main():
    if len(sys.argv) != 3:
        fail("usage: set_image_directories.py IMAGE MAP")
    image_path, map_path = sys.argv[1:]
    with open(image_path, "rb") as file:
        image = Image(bytearray(file.read()))
    set_load_config(image, map_path)
    set_delay_imports(image, map_path)
    with open(image_path, "r+b") as file:
        file.write(image.data)


if __name__ == "__main__":
    main()
