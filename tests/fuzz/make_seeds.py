#!/usr/bin/env python3
"""Writes the seed corpus of packtool-fuzz into corpus/.

Each seed is one frame byte (see packtool_fuzz.cpp) and the bytes that follow
the launcher image: a package header and its segments, whole or broken.
Run it again only when the seeds should change; the files are kept in the tree.
The seeds of crafted programs and pictures (resource trees, icon groups, PNG
chunks) are written by the builder of the hostile inputs the tests use:
build/native/tests/portable_support/hostile_files --fuzz-seeds tests/fuzz/corpus
"""
import os
import re
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
with open(os.path.join(ROOT, "core", "package_layout.h")) as layout:
    PLAYER_LENGTH = int(re.search(r"kPlayerImageSize = (\d+);", layout.read()).group(1))
PLAYER = bytes((i * 7) & 0xFF for i in range(PLAYER_LENGTH))


def header(music=0, projector=0, song=0, placement=0, x=0, y=0, maximize=0,
           title=b"", reserved=b"\0" * 13):
    fixed = struct.pack("<BIIBBBiiB", music, projector, song, reserved[0], reserved[1],
                        placement, x, y, maximize)
    fixed += reserved[2:13]  # offsets 21..31
    return fixed + title.ljust(256, b"\0")[:256]


def frame(kind, code_page=0):
    return bytes([kind | (code_page << 2)])


SEEDS = {
    "six-no-music": frame(1) + header(projector=16, title=b"Seed") + b"P" * 16,
    "nine-once": frame(2) + header(music=1, projector=8, song=4, title=b"Once")
                 + b"P" * 8 + b"MThd" + PLAYER,
    "six-loop-cut-in-player": frame(1) + header(music=2, projector=8, song=4, placement=2, x=-1, y=5)
                              + b"P" * 8 + b"MThd" + PLAYER[:1000],
    "no-launcher-short": frame(0) + bytes(range(256)) + bytes(44),
    "forced-title-without-nul": frame(3) + header(projector=1, title=b"A" * 256) + b"P",
    "huge-projector-length": frame(1) + header(projector=0xFFFFFFFF, maximize=1),
    "zero-song": frame(2) + header(music=255, projector=4, song=0) + b"PPPP" + PLAYER,
    "cp1251-title-reserved": frame(1, 2) + header(projector=2, placement=7, title=bytes(range(0xC0, 0xE0)),
                                                 reserved=bytes(range(1, 14))) + b"PP" + b"trailing",
    "header-cut": frame(1) + header(projector=3)[:100],
}


# --- The extension record after the last segment (core/package_extension.h) --

def extension(limit, files, version=1):
    directory = b"".join(struct.pack("<IH", len(data), len(name)) + name for name, data in files)
    data = b"".join(data for _, data in files)
    body = struct.pack("<III", limit, len(files), len(directory)) + directory + data
    length = 20 + len(body)
    return b"DRZ-EXT\x1a" + struct.pack("<III", version, length, zlib.crc32(body)) + body


SHOW_FILES = [(b"movie.flv", b"FLV" * 20), (b"data/one.xml", b"<level/>"), (b"fscommand/run.bat", b"")]
PROJECTOR_ONLY = frame(1) + header(projector=4, title=b"Extended") + b"PPPP"
SEEDS.update({
    "extension-limit-and-bundle": PROJECTOR_ONLY + extension(600, SHOW_FILES),
    "extension-no-limit-then-certificate": PROJECTOR_ONLY + extension(0xFFFFFFFF, []) + b"\x10\x05\0\0\0\x02\x02\0",
    "extension-after-player": frame(2) + header(music=1, projector=8, song=4) + b"P" * 8 + b"MThd" + PLAYER
                              + extension(30, SHOW_FILES[:1]),
    "extension-bad-checksum": PROJECTOR_ONLY + extension(600, SHOW_FILES)[:-1] + b"!",
    "extension-hostile-names": PROJECTOR_ONLY + extension(0, [(b"../up.txt", b"u"), (b"CON.txt", b"c"),
                                                              (b"Midi.exe", b"m"), (b"a", b"1"), (b"A", b"2")]),
    "extension-cut": PROJECTOR_ONLY + extension(600, SHOW_FILES)[:45],
    "extension-version-2": PROJECTOR_ONLY + extension(600, SHOW_FILES, version=2),
})


# --- The same bytes read as a --icon file -----------------------------------

def png(width, height, rows, chunks_before_data=b""):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunks_before_data
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for image in images:
        directory += struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + b"".join(images)


def dib32(side):
    pixels = bytes([40, 80, 200, 255]) * (side * side)
    mask = bytes(((side + 31) // 32 * 4) * side)
    return struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, 32, 0, 0, 0, 0, 0, 0) + pixels + mask


PICTURE = [bytes([255, 140, 0, 255]) * 4] * 4
SEEDS.update({
    "icon-png": frame(0) + png(4, 4, PICTURE),
    "icon-ico-png-and-bitmap": frame(0) + ico([png(4, 4, PICTURE), dib32(2)]),
    # Found by the fuzzer: stb_image's own texts carry an unknown chunk's
    # name (any bytes), it copies an empty first IDAT from a null buffer,
    # and it reserves a chunk's stated length before reading it.
    "icon-png-chunk-name-bytes": frame(0) + png(4, 4, PICTURE, b"\0\0\0\0\n\x01\x8f*\0\0\0\0"),
    "icon-png-empty-idat": frame(0) + png(4, 4, PICTURE, struct.pack(">I", 0) + b"IDAT" + bytes(4)),
    "icon-png-chunk-past-end": frame(0) + png(4, 4, PICTURE)[:33] + struct.pack(">I", 0x40000000) + b"IDAT" + bytes(8),
})

# --- A launcher image with version information -----------------------------

def utf16(text):
    return text.encode("utf-16-le")


def version_block(key, value=b"", value_length=0, text=False, children=()):
    """One block of a version resource: header, key, value, children on 4 bytes."""
    body = utf16(key) + b"\0\0"
    body += bytes(-(6 + len(body)) % 4) + value
    for child in children:
        body += bytes(-(6 + len(body)) % 4) + child
    return struct.pack("<HHH", 6 + len(body), value_length, 1 if text else 0) + body


def version_resource(texts=(("CompanyName", "Seed"), ("OriginalFilename", "seed.exe"))):
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x10000, 0x20001, 0, 0x20001, 0, 0x3F, 0, 0x40004, 1, 0, 0, 0)
    strings = [version_block(key, utf16(value) + b"\0\0", len(value) + 1, True)
               for key, value in texts]
    table = version_block("040904b0", text=True, children=strings)
    translation = version_block("Translation", struct.pack("<HH", 0x0409, 1200), 4)
    return version_block("VS_VERSION_INFO", fixed, len(fixed), children=(
        version_block("StringFileInfo", text=True, children=[table]),
        version_block("VarFileInfo", text=True, children=[translation])))


def versioned_launcher(length, texts=None):
    """A PE32 image of `length` bytes: a resource section holding only the
    version resource, base relocations behind it, then the zero padding."""
    rsrc_rva, reloc_rva = 0x1000, 0x2000
    data = version_resource(texts) if texts else version_resource()
    tree = (struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", 16, 0x80000018)
            + struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", 1, 0x80000030)
            + struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", 0x0409, 0x48)
            + struct.pack("<IIII", rsrc_rva + 0x58, len(data), 0, 0))
    rsrc = tree + data + bytes(-len(data) % 8)
    reloc = struct.pack("<IIHH", 0x1000, 12, 0x3000, 0)
    headers = bytearray(0x200)
    headers[0:2] = b"MZ"
    struct.pack_into("<I", headers, 0x3C, 0x40)
    headers[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", headers, 0x44, 0x14C, 2, 0, 0, 0, 224, 0x102)
    optional = 0x58
    struct.pack_into("<HBB", headers, optional, 0x10B, 2, 0)
    struct.pack_into("<III", headers, optional + 28, 0x400000, 0x1000, 0x200)
    struct.pack_into("<II", headers, optional + 56, 0x3000, 0x200)
    struct.pack_into("<HH", headers, optional + 68, 2, 0x140)
    struct.pack_into("<I", headers, optional + 92, 16)
    struct.pack_into("<II", headers, optional + 96 + 8 * 2, rsrc_rva, len(rsrc))
    struct.pack_into("<II", headers, optional + 96 + 8 * 5, reloc_rva, len(reloc))
    table = optional + 224
    struct.pack_into("<8sIIII12xI", headers, table, b".rsrc", len(rsrc), rsrc_rva, 0x200, 0x200, 0x40000040)
    struct.pack_into("<8sIIII12xI", headers, table + 40, b".reloc", len(reloc), reloc_rva, 0x200, 0x400, 0x42000040)
    image = bytes(headers) + rsrc.ljust(0x200, b"\0") + reloc.ljust(0x200, b"\0")
    return image.ljust(length, b"\0")


with open(os.path.join(ROOT, "core", "package_layout.h")) as layout:
    SIX_LENGTH = int(re.search(r"kSixIconPackageOffset = (\d+);", layout.read()).group(1))
SEEDS["versioned-launcher"] = (frame(0) + versioned_launcher(SIX_LENGTH)
                               + header(projector=4, title=b"Versioned") + b"PPPP")
# Keys that are not ASCII, and texts with C1 and bidirectional controls.
SEEDS["version-keys-and-controls"] = (
    frame(0) + versioned_launcher(SIX_LENGTH, (("C\u00f6mment", "Gr\u00fc\u00dfe"),
                                               ("FileDescription", "txt.\u202eexe \u009b2J \x1b[31m")))
    + header(projector=4, title=b"Versioned") + b"PPPP")



# --- Projectors told by their headers (packaging/projector_file.h) ----------

def program(machine=0x14C, characteristics=0x102, magic=0x10B, subsystem=2, filler=64):
    """An MS-DOS header, the PE file header and an optional header without
    data directories or sections, then filler."""
    optional_size = 112 if magic == 0x20B else 96
    image = bytearray(0x58 + optional_size)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x40)
    struct.pack_into("<4sHHIIIHH", image, 0x40, b"PE\0\0", machine, 0, 0, 0, 0, optional_size, characteristics)
    struct.pack_into("<H", image, 0x58, magic)
    struct.pack_into("<H", image, 0x58 + 68, subsystem)
    return bytes(image) + bytes((i * 13) & 0xFF for i in range(filler))


X64_CONSOLE = program(machine=0x8664, magic=0x20B, subsystem=3)
SEEDS["projector-x64-console"] = frame(1) + header(projector=len(X64_CONSOLE)) + X64_CONSOLE
DLL = program(characteristics=0x2102)
SEEDS["projector-dll-cut"] = frame(1) + header(projector=len(DLL)) + DLL[:150]

os.makedirs(os.path.join(HERE, "corpus"), exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, "corpus", name), "wb") as out:
        out.write(data)
