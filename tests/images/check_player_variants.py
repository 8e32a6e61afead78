#!/usr/bin/python3
"""Checks that the player's build variants differ in their MCI device alone.

    check_player_variants.py IMAGE=DEVICE IMAGE=DEVICE ...

Each image must hold its device type text, NUL-terminated, exactly once and
at the same offset as the others; apart from that text and the link time
and checksum in the PE header, the images must be the same byte for byte.
Prints every problem and exits 1 when there is one.
"""
import struct
import sys


def link_stamp_ranges(data):
    """The PE header's link time and checksum: they differ from link to link."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    time_date_stamp = pe + 4 + 4
    checksum = pe + 4 + 20 + 64
    return [(time_date_stamp, 4), (checksum, 4)]


def main():
    images = []
    for argument in sys.argv[1:]:
        path, device = argument.rsplit("=", 1)
        with open(path, "rb") as image:
            images.append((path, device.encode("ascii") + b"\0", image.read()))
    problems = []
    offsets = set()
    for path, text, data in images:
        if data.count(text) != 1:
            problems.append(f"{path}: holds {text[:-1].decode()!r} {data.count(text)} times instead of once")
        offsets.add(data.find(text))
    if len(offsets) != 1:
        problems.append(f"the device texts stand at different offsets: {sorted(offsets)}")
    if len({len(data) for _, _, data in images}) != 1:
        problems.append("the images differ in length")
    if not problems:
        ignored = link_stamp_ranges(images[0][2]) + [(offsets.pop(), max(len(t) for _, t, _ in images))]
        masked = []
        for path, _, data in images:
            data = bytearray(data)
            for start, length in ignored:
                data[start:start + length] = bytes(length)
            masked.append((path, data))
        first_path, first = masked[0]
        for path, data in masked[1:]:
            if data != first:
                where = next(i for i in range(len(data)) if data[i] != first[i])
                problems.append(f"{path} differs from {first_path} at offset {where:#x}, not only in the device")
    for problem in problems:
        print(problem)
    if not problems:
        print("the variants differ in their device type alone")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
