#!/usr/bin/python3
"""Reads the launcher icon written by `packtool build --icon` back with
readers of other makers, and compares every image with a rendering of the
source made by another library.

    icon_readback.py PACKTOOL WINDOWS_BIN_DIR

For each launcher variant and for a PNG source and an .ico source (made here
with Pillow, whose .ico entries are stored as PNG), it builds a package with
and without --icon and checks:
- pefile: the icon group and every icon resource keep their place and size,
  and every byte before the package offset outside the icon images, and
  every byte from it on (header and segments), equals the plain build's;
- wrestool and icotool (icoutils) decode each image; Pillow scales the
  source picture for the slot (for the .ico, its entry of the slot's size,
  which exists for every slot); each image matches within TOLERANCES.
"""

import os
import struct
import subprocess
import sys

import pefile
from PIL import Image, ImageDraw

import launcher_readback

ICO_SIZES = [16, 32, 48, 256]

# By bit depth: the most mask pixels (in percent) that may disagree with the
# source's alpha cut at 128, since two scaling filters differ at the edges,
# and the largest difference of the colours: the mean difference per
# channel over the pixels both show, or for 1 bit the share in percent of
# those pixels that are not white where the source is in its lighter half
# and black where it is in its darker half. A scaled PNG differs most at 16
# pixels, where packtool's filter (Mitchell, in linear light) and Pillow's
# (Lanczos, on the stored values) part most; an .ico entry of the slot's own
# size is taken as it is and differs only by the colour reduction.
TOLERANCES = {32: (3.0, 10.0), 8: (3.0, 10.0), 4: (3.0, 28.0), 1: (3.0, 15.0)}

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]


def artwork():
    big = 1024
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    pen = ImageDraw.Draw(image)
    pen.ellipse((50, 50, big - 50, big - 50), fill=(255, 140, 0, 255))
    pen.rectangle((340, 340, big - 340, big - 340), fill=(20, 60, 210, 255))
    return image.resize((256, 256), Image.LANCZOS)


def icon_images(path):
    """{(id): (file offset, size)} and the MAINICON group's entries."""
    pe = pefile.PE(path, fast_load=False)
    icons, group = {}, None
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                place = (pe.get_offset_from_rva(data.OffsetToData), data.Size)
                if kind.id == RT_ICON:
                    icons[name.id] = place
                elif kind.id == RT_GROUP_ICON and str(name.name) == "MAINICON":
                    group = pe.__data__[place[0]:place[0] + place[1]]
    count = struct.unpack_from("<H", group, 4)[0]
    entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
    pe.close()
    return icons, entries


def decoded_slots(packaged, work):
    """(width, height, depth, RGBA image) per image, in group order, as icoutils reads them."""
    group_ico = os.path.join(work, "group.ico")
    with open(group_ico, "wb") as out:
        subprocess.run(["wrestool", "-x", "--type=14", "--name=MAINICON", packaged], check=True, stdout=out)
    folder = os.path.join(work, "slots")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    subprocess.run(["icotool", "-x", "-o", folder, group_ico], check=True)
    slots = []
    for name in os.listdir(folder):
        index, shape = name[:-4].split("_")[-2:]
        width, height, depth = (int(n) for n in shape.split("x"))
        slots.append((int(index), width, height, depth, Image.open(os.path.join(folder, name)).convert("RGBA")))
    return [slot[1:] for slot in sorted(slots)]


def brightness(pixel):
    return 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2]


def compare(slot, expected, depth):
    """(mask mismatches in percent, colour difference as TOLERANCES measures it)."""
    shown, wanted = list(slot.getdata()), list(expected.getdata())
    opaque = [w for w in wanted if w[3] >= 128]
    darkest = min(brightness(w) for w in opaque)
    lightest = max(brightness(w) for w in opaque)
    mask_wrong, both, channel_sum, wrong_tone = 0, 0, 0, 0
    for s, w in zip(shown, wanted):
        if (s[3] >= 128) != (w[3] >= 128):
            mask_wrong += 1
        if s[3] < 128 or w[3] < 128:
            continue
        both += 1
        channel_sum += sum(abs(s[c] - w[c]) for c in range(3))
        wrong_tone += (s[0] == 255) != (brightness(w) >= (darkest + lightest) / 2)
    colour = 100.0 * wrong_tone / both if depth == 1 else channel_sum / (3.0 * both)
    return 100.0 * mask_wrong / len(shown), colour


def expected_rendering(source_path, width):
    """Pillow's own picture of the slot's size: the .ico's entry of that size, or the PNG scaled."""
    with Image.open(source_path) as image:
        if image.format == "ICO":
            image.size = (width, width)
            return image.convert("RGBA")
        return image.convert("RGBA").resize((width, width), Image.LANCZOS)


def check(packtool, launcher, source, work, failures):
    projector = launcher_readback.projector(work)
    plain, iconic = os.path.join(work, "plain.exe"), os.path.join(work, "iconic.exe")
    common = ["build", "--launcher", launcher, "--projector", projector, "--title", "Icon"]
    subprocess.run([packtool] + common + ["-o", plain], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([packtool] + common + ["--icon", source, "-o", iconic], check=True, stdout=subprocess.DEVNULL)
    a, b = open(plain, "rb").read(), open(iconic, "rb").read()
    offset = os.path.getsize(launcher)
    name = "%s with %s" % (os.path.basename(launcher), os.path.basename(source))

    def expect(condition, what):
        if not condition:
            failures.append("%s: %s" % (name, what))

    expect(len(a) == len(b), "the packaged files' lengths differ")
    expect(a[offset:] == b[offset:], "the header or a segment differs")
    icons_a, entries_a = icon_images(plain)
    icons_b, entries_b = icon_images(iconic)
    expect(icons_a == icons_b and entries_a == entries_b, "the icon group or an icon resource moved or changed size")
    images = sorted(icons_a[e[7]] for e in entries_a)
    at = 0
    for start, size in images:
        expect(a[at:start] == b[at:start], "bytes between %d and %d differ" % (at, start))
        expect(a[start:start + size] != b[start:start + size], "the image at %d kept its picture" % start)
        at = start + size
    expect(a[at:offset] == b[at:offset], "bytes after the last icon image differ")

    for width, height, depth, image in decoded_slots(iconic, work):
        mask, colour = compare(image, expected_rendering(source, width), depth)
        allowed_mask, allowed_colour = TOLERANCES[depth]
        shape = "%dx%d at %d bits" % (width, height, depth)
        expect(mask <= allowed_mask, "%s: %.1f%% of the mask differs (at most %.1f%%)" % (shape, mask, allowed_mask))
        expect(colour <= allowed_colour, "%s: colour difference %.1f (at most %.1f)" % (shape, colour, allowed_colour))
        print("%s, %s: mask %.1f%%, colour %.1f" % (name, shape, mask, colour))


def main(argv):
    def cases(work):
        picture = artwork()
        png, ico = os.path.join(work, "source.png"), os.path.join(work, "source.ico")
        picture.save(png)
        picture.save(ico, sizes=[(s, s) for s in ICO_SIZES])
        return [("with " + os.path.basename(source),
                 lambda packtool, launcher, work, failures, source=source:
                     check(packtool, launcher, source, work, failures))
                for source in (png, ico)]
    return launcher_readback.run(argv, "icon_readback.py", cases)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
