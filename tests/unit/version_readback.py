#!/usr/bin/python3
"""Reads the version information written by `packtool build --version ...`
back with readers of other makers.

    version_readback.py PACKTOOL WINDOWS_BIN_DIR

For each launcher variant, with and without --icon, with texts as long as
they may be, and on a file alignment of 4 KiB (the variant's resources and
relocations moved onto it), it builds a package with and without the
version options and checks:
- pefile: the fixed part, the one string table and the translation hold
  what was given (texts in several scripts), OriginalFilename is the
  output's name; the checksum is the whole file's; the resource directory,
  the section table and the image size agree; the resources and the
  relocations lie on the alignments declared; the icon group holds the same
  images and the base relocations the same entries as in the build without
  the options;
- wrestool (icoutils) lists the version resource beside the icons and
  takes out the same bytes pefile finds;
- the file is as long as the build without the options, and every byte
  from the package offset on is the same.
"""

import os
import struct
import subprocess
import sys

import pefile
from PIL import Image, ImageDraw

import launcher_readback

# pefile writes texts beyond the Basic Multilingual Plane back wrongly when
# it computes a checksum, so these stay within it; the native and Wine
# tests cover the rest.
FIELDS = {
    "--version": "7.0.12",
    "--product-name": "Годовой отчёт «Север»",
    "--company": "Ωμέγα 株式会社",
    "--description": "Präsentation mit Musik — 演示文稿",
    "--copyright": "© 2024 Ωμέγα, Åsa Øberg",
}
# Each text as long as it may be: the resources then outgrow the address
# range they had, and the base relocations move behind them.
LONGEST = {
    "--version": "65535.65535.65535.65535",
    "--product-name": "Ж" * 255,
    "--company": "株" * 255,
    "--description": "é" * 255,
    "--copyright": "©" * 255,
}
KEYS = {"--product-name": "ProductName", "--company": "CompanyName", "--description": "FileDescription",
        "--copyright": "LegalCopyright"}


def expected_strings(fields, file_name):
    numbers = (fields["--version"].split(".") + ["0"] * 4)[:4]
    version = ".".join(numbers)
    strings = {KEYS[option]: text for option, text in fields.items() if option in KEYS}
    strings.update(FileVersion=version, ProductVersion=version, OriginalFilename=file_name)
    return strings, tuple(int(n) for n in numbers)

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]


def resources(pe):
    """{type: [(name, language, bytes)]} in the directory's order."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                start = pe.get_offset_from_rva(data.OffsetToData)
                key = str(name.name) if name.name is not None else name.id
                found.setdefault(kind.id, []).append((key, language.id, pe.__data__[start:start + data.Size]))
    return found


def icon_images(pe):
    """The MAINICON group's entries with the bytes of each image, in group order."""
    found = resources(pe)
    group = [data for key, _, data in found[RT_GROUP_ICON] if key == "MAINICON"][0]
    icons = {key: data for key, _, data in found[RT_ICON]}
    count = struct.unpack_from("<H", group, 4)[0]
    entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
    return [(entry, icons[entry[7]]) for entry in entries]


def version_of(pe):
    """(file version, product version, {language key: {key: text}}, translations)."""
    fixed = pe.VS_FIXEDFILEINFO[0]
    parts = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    tables, translations = {}, []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            translations += [var.entry for var in info.Var]
    return (parts(fixed.FileVersionMS, fixed.FileVersionLS), parts(fixed.ProductVersionMS, fixed.ProductVersionLS),
            tables, translations)


def layout_problems(pe, plain, length):
    """What of the headers disagrees with itself or with the file, and what
    pefile warns of beyond what it says of the build without the options."""
    problems = []
    align = pe.OPTIONAL_HEADER.SectionAlignment
    sections = sorted(pe.sections, key=lambda s: s.VirtualAddress)
    for before, after in zip(sections, sections[1:]):
        if before.VirtualAddress + max(before.Misc_VirtualSize, before.SizeOfRawData) > after.VirtualAddress:
            problems.append("%s overlaps %s" % (before.Name, after.Name))
    placed = sorted((s.PointerToRawData, s.SizeOfRawData) for s in pe.sections if s.SizeOfRawData)
    for (start, size), (next_start, _) in zip(placed, placed[1:]):
        if start + size > next_start:
            problems.append("raw data at %d overlaps the next section's" % start)
    if placed[-1][0] + placed[-1][1] > length:
        problems.append("the last section runs past the launcher image")
    last = sections[-1]
    size = (last.VirtualAddress + last.Misc_VirtualSize + align - 1) // align * align
    if pe.OPTIONAL_HEADER.SizeOfImage != size:
        problems.append("SizeOfImage %d, the sections end at %d" % (pe.OPTIONAL_HEADER.SizeOfImage, size))
    rsrc = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
    holder = [s for s in pe.sections if s.VirtualAddress == rsrc.VirtualAddress]
    if not holder or holder[0].Misc_VirtualSize != rsrc.Size:
        problems.append("the resource directory does not fill its section")
    relocs = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if not any(s.VirtualAddress <= relocs.VirtualAddress < s.VirtualAddress + s.Misc_VirtualSize
               for s in pe.sections):
        problems.append("the base relocations lie in no section")
    file_align = pe.OPTIONAL_HEADER.FileAlignment
    for section in holder + [s for s in pe.sections if s.VirtualAddress == relocs.VirtualAddress]:
        if section.VirtualAddress % align or section.PointerToRawData % file_align or section.SizeOfRawData % file_align:
            problems.append("%s lies off the alignments %d and %d" % (section.Name, align, file_align))
    # Its share of zero bytes is said of the padding, whatever the headers.
    structural = lambda image: [w for w in image.get_warnings() if not w.startswith("Byte 0x00 makes up")]
    problems += ["pefile: " + w for w in structural(pe) if w not in structural(plain)]
    return problems


def wrestool_version(path):
    listing = subprocess.run(["wrestool", "-l", path], check=True, capture_output=True, text=True).stdout
    raw = subprocess.run(["wrestool", "-x", "--raw", "--type=16", path], check=True, capture_output=True).stdout
    return listing, raw


def relocations(pe):
    return [(block.struct.VirtualAddress, [(entry.rva, entry.type) for entry in block.entries])
            for block in pe.DIRECTORY_ENTRY_BASERELOC]


def on_file_alignment(launcher, work, alignment=0x1000):
    """The launcher with its resources and base relocations moved to the next
    multiples of a larger file alignment, which it then declares; its length
    and everything else stay."""
    pe = pefile.PE(launcher)
    data = bytearray(pe.__data__)
    up = lambda value: (value + alignment - 1) // alignment * alignment
    rsrc, reloc = [s for s in pe.sections if s.Name.rstrip(b"\0") in (b".rsrc", b".reloc")]
    moved = [bytes(data[s.PointerToRawData:s.PointerToRawData + s.SizeOfRawData]) for s in (rsrc, reloc)]
    data[rsrc.PointerToRawData:] = bytes(len(data) - rsrc.PointerToRawData)
    at = up(rsrc.PointerToRawData)
    for section, content in zip((rsrc, reloc), moved):
        data[at:at + len(content)] = content
        struct.pack_into("<II", data, section.get_file_offset() + 16, up(len(content)), at)
        at += up(len(content))
    struct.pack_into("<I", data, pe.OPTIONAL_HEADER.get_file_offset() + 36, alignment)
    pe.close()
    path = os.path.join(work, os.path.basename(launcher).replace(".exe", "-4k.exe"))
    with open(path, "wb") as f:
        f.write(data)
    return path


def check(packtool, launcher, icon, fields, work, failures):
    projector = launcher_readback.projector(work)
    plain, versioned = os.path.join(work, "plain.exe"), os.path.join(work, "Show 2024.exe")
    common = ["build", "--launcher", launcher, "--projector", projector, "--title", "Version"]
    if icon:
        common += ["--icon", icon]
    words = [word for option in fields.items() for word in option]
    subprocess.run([packtool] + common + ["-o", plain], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([packtool] + common + words + ["-o", versioned], check=True, stdout=subprocess.DEVNULL)
    a, b = open(plain, "rb").read(), open(versioned, "rb").read()
    offset = os.path.getsize(launcher)
    name = "%s%s%s" % (os.path.basename(launcher), " with an icon" if icon else "",
                       ", longest texts" if fields is LONGEST else "")
    strings_wanted, numbers = expected_strings(fields, os.path.basename(versioned))

    def expect(condition, what):
        if not condition:
            failures.append("%s: %s" % (name, what))

    expect(len(a) == len(b), "the packaged files' lengths differ")
    expect(a[offset:] == b[offset:], "the header or a segment differs")

    pe_plain, pe = pefile.PE(plain), pefile.PE(versioned)
    expect(RT_VERSION not in resources(pe_plain), "the build without the options has version information")
    found = resources(pe)
    expect(len(found.get(RT_VERSION, [])) == 1, "not exactly one version resource")
    file_version, product_version, tables, translations = version_of(pe)
    expect(file_version == numbers, "file version %s" % (file_version,))
    expect(product_version == numbers, "product version %s" % (product_version,))
    expect(list(tables) == ["040904b0"], "string tables %s" % list(tables))
    strings = tables.get("040904b0", {})
    expect(strings == strings_wanted, "strings %s" % strings)
    expect(translations == [{b"Translation": "0x0409 0x04b0"}], "translations %s" % translations)
    expect(pe.verify_checksum(), "the checksum is not the whole file's")
    for problem in layout_problems(pe, pe_plain, offset):
        expect(False, problem)
    expect(icon_images(pe) == icon_images(pe_plain), "the icon group holds other images than without the options")
    expect(relocations(pe) == relocations(pe_plain), "the base relocations changed")
    for kind in found:
        if kind != RT_VERSION:
            expect(found[kind] == resources(pe_plain)[kind], "resources of type %d changed" % kind)

    listing, raw = wrestool_version(versioned)
    expect("--type=16 --name=1 --language=1033" in listing, "wrestool lists no version resource:\n" + listing)
    expect(listing.count("--type=3 ") == len(icon_images(pe)), "wrestool lists other icons:\n" + listing)
    expect(raw == found[RT_VERSION][0][2], "wrestool takes out other bytes than pefile finds")
    pe.close()
    pe_plain.close()


def main(argv):
    def cases(work):
        icon = os.path.join(work, "icon.png")
        picture = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
        ImageDraw.Draw(picture).ellipse((8, 8, 120, 120), fill=(30, 90, 200, 255))
        picture.save(icon)
        return [(label, lambda packtool, launcher, work, failures, with_icon=with_icon, fields=fields, moved=moved:
                     check(packtool, on_file_alignment(launcher, work) if moved else launcher, with_icon, fields,
                           work, failures))
                for label, with_icon, fields, moved in (
                    ("without an icon", None, FIELDS, False), ("with an icon", icon, FIELDS, False),
                    ("with the longest texts", None, LONGEST, False),
                    ("on a 4 KiB file alignment, with an icon and the longest texts", icon, LONGEST, True))]
    return launcher_readback.run(argv, "version_readback.py", cases)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
