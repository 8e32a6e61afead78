#!/usr/bin/python3
"""Makes the picture for the docs that shows what `packtool build --icon`
does: the source icon beside every image of the launcher's icon, in both
variants, each at its real size and enlarged.

    icon-sheet.py PACKTOOL PROJECTOR ICON OUT.png

It packages PROJECTOR (a Windows program: the stand-in projector of the
Windows build will do) with each variant's built-in launcher, takes the icon back out with `packtool extract --icon`, and has
icoutils' icotool decode every image, so what the sheet shows is what the
packaged file holds. Uses Debian's python3-pil and icoutils.
"""

import glob
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

VARIANTS = [("six", "six-icon variant"), ("nine", "nine-icon variant")]
ENLARGED = 4     # nearest-neighbour, so each pixel shows as a square
CELL = 48 * ENLARGED + 16
SOURCE_SIDE = 128
LABEL_HEIGHT = 14
ROW_GAP = 24
BACKGROUND = (255, 255, 255)
CHECKS = ((236, 236, 236), (206, 206, 206))
TEXT = (20, 20, 20)


def checkerboard(width, height, square=8):
    board = Image.new("RGB", (width, height), CHECKS[0])
    pen = ImageDraw.Draw(board)
    for y in range(0, height, square):
        for x in range(0, width, square):
            if (x // square + y // square) % 2:
                pen.rectangle((x, y, x + square - 1, y + square - 1), fill=CHECKS[1])
    return board


def on_checks(picture):
    board = checkerboard(*picture.size).convert("RGBA")
    board.alpha_composite(picture.convert("RGBA"))
    return board.convert("RGB")


def slot_images(packtool, projector, icon, variant, work):
    """(width, height, depth, RGBA image) for each image of the launcher's icon."""
    packaged = os.path.join(work, variant + ".exe")
    extracted = os.path.join(work, variant + ".ico")
    subprocess.run([packtool, "build", "--variant", variant, "--projector", projector, "--icon", icon,
                    "-o", packaged], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([packtool, "extract", packaged, "--icon", extracted], check=True, stdout=subprocess.DEVNULL)
    folder = os.path.join(work, variant)
    os.mkdir(folder)
    subprocess.run(["icotool", "-x", "-o", folder, extracted], check=True)
    slots = []
    for path in glob.glob(os.path.join(folder, "*.png")):
        # icotool names them NAME_INDEX_WxHxDEPTH.png
        index, shape = os.path.basename(path)[:-4].split("_")[-2:]
        width, height, depth = (int(n) for n in shape.split("x"))
        slots.append((int(index), width, height, depth, Image.open(path).convert("RGBA")))
    return [slot[1:] for slot in sorted(slots)]


def source_picture(icon):
    with Image.open(icon) as image:
        if image.format == "ICO":
            largest = max(image.info.get("sizes", {image.size}))
            image.size = largest
        return image.convert("RGBA").resize((SOURCE_SIDE, SOURCE_SIDE), Image.LANCZOS)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write("usage: icon-sheet.py PACKTOOL PROJECTOR ICON OUT.png\n")
        return 2
    packtool, projector, icon, out = argv[1:]
    font = ImageFont.load_default()
    with tempfile.TemporaryDirectory() as work:
        rows = [(title, slot_images(packtool, projector, icon, variant, work)) for variant, title in VARIANTS]
    source = source_picture(icon)
    columns = max(len(slots) for _, slots in rows)
    left = SOURCE_SIDE + 32
    row_height = LABEL_HEIGHT + CELL + 48 + LABEL_HEIGHT + ROW_GAP
    sheet = Image.new("RGB", (left + columns * CELL, len(rows) * row_height + 8), BACKGROUND)
    pen = ImageDraw.Draw(sheet)
    for r, (title, slots) in enumerate(rows):
        top = 8 + r * row_height
        pen.text((8, top), title, fill=TEXT, font=font)
        pen.text((8, top + LABEL_HEIGHT + 4), "source", fill=TEXT, font=font)
        sheet.paste(on_checks(source), (8, top + 2 * LABEL_HEIGHT + 8))
        for c, (width, height, depth, image) in enumerate(slots):
            x = left + c * CELL
            label = "%dx%d, %d bit%s" % (width, height, depth, "" if depth == 1 else "s")
            pen.text((x, top + LABEL_HEIGHT + 4), label, fill=TEXT, font=font)
            enlarged = image.resize((width * ENLARGED, height * ENLARGED), Image.NEAREST)
            sheet.paste(on_checks(enlarged), (x, top + 2 * LABEL_HEIGHT + 8))
            sheet.paste(on_checks(image), (x, top + 2 * LABEL_HEIGHT + 16 + height * ENLARGED))
    sheet.save(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
