#!/usr/bin/python3
"""Prints where two builds of one file first differ, or nothing when they are
the same; exits 1 when they differ.

Usage: first-difference.py FILE_A FILE_B

Inside a zip or a .deb it names the first member that differs (for a .deb,
down to the file inside data.tar or control.tar) and its first differing
byte, since an archive's own offset says little about what changed.
"""
import io
import lzma
import sys
import tarfile
import zipfile


def first_byte(a, b, start=0):
    """The offset of the first differing byte from `start`, or None."""
    for offset in range(start, min(len(a), len(b))):
        if a[offset] != b[offset]:
            return offset
    return None if len(a) == len(b) else min(len(a), len(b))


def pe_checksum_field(data):
    """The offset of a PE image's checksum, which differs wherever anything
    else does and so hides the difference that matters; None for other files."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        return None
    pe = int.from_bytes(data[0x3C:0x40], "little")
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    return pe + 24 + 64


def bytes_at(data, offset):
    return data[offset:offset + 16].hex(" ")


def describe_bytes(name, a, b):
    offset = first_byte(a, b)
    if offset is None:
        return None
    checksum = pe_checksum_field(a)
    note = ""
    if checksum is not None and checksum <= offset < checksum + 4:
        beyond = first_byte(a, b, checksum + 4)
        if beyond is None:
            return f"{name}: only the PE checksum differs"
        offset, note = beyond, " (the PE checksum differs too)"
    return (f"{name}: first difference at byte {offset} (0x{offset:x}) of {len(a)} / {len(b)} bytes{note}\n"
            f"  first:  {bytes_at(a, offset)}\n  second: {bytes_at(b, offset)}")


def zip_members(data):
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return [(f"{info.filename} (time {info.date_time}, mode {info.external_attr >> 16:o})",
                 archive.read(info)) for info in archive.infolist()]


def tar_members(data):
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        members = []
        for info in archive.getmembers():
            content = archive.extractfile(info).read() if info.isfile() else b""
            members.append((f"{info.name} (time {info.mtime}, mode {info.mode:o}, "
                            f"owner {info.uname or info.uid}:{info.gname or info.gid})", content))
        return members


def ar_members(data):
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("not an ar archive")
    members, offset = [], 8
    while offset + 60 <= len(data):
        header = data[offset:offset + 60]
        name = header[:16].decode().strip()
        size = int(header[48:58].decode().strip())
        content = data[offset + 60:offset + 60 + size]
        members.append((f"{name} (header {header[16:48].decode().split()})", content))
        offset += 60 + size + (size & 1)
    return members


def unpack_deb_member(name, content):
    if ".tar" not in name:
        return None
    if name.split()[0].endswith(".xz"):
        content = lzma.decompress(content)
    return tar_members(content)


def compare_members(path, a, b, inner=None):
    for (name_a, content_a), (name_b, content_b) in zip(a, b):
        if name_a != name_b:
            return f"{path}: first differing member: {name_a} / {name_b}"
        if content_a == content_b:
            continue
        nested = inner(name_a, content_a) if inner else None
        if nested is not None:
            found = compare_members(f"{path}:{name_a.split()[0]}", nested, inner(name_b, content_b))
            if found:
                return found
        return describe_bytes(f"{path}:{name_a.split()[0]}", content_a, content_b)
    if len(a) != len(b):
        return f"{path}: {len(a)} members / {len(b)} members"
    return None


def main(path_a, path_b):
    with open(path_a, "rb") as file:
        a = file.read()
    with open(path_b, "rb") as file:
        b = file.read()
    if a == b:
        return 0
    found = None
    try:
        if path_a.endswith(".zip"):
            found = compare_members(path_a, zip_members(a), zip_members(b))
        elif path_a.endswith(".deb"):
            found = compare_members(path_a, ar_members(a), ar_members(b), unpack_deb_member)
    except (ValueError, zipfile.BadZipFile, tarfile.TarError, lzma.LZMAError) as error:
        found = f"{path_a}: cannot compare its members ({error})"
    print(found or describe_bytes(path_a, a, b))
    return 1


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: first-difference.py FILE_A FILE_B")
    sys.exit(main(sys.argv[1], sys.argv[2]))
