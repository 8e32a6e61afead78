#!/usr/bin/python3
"""Draws the demo presentation's own icon and writes it as an .ico file.

    demo_icon.py OUT.ico

A gold star on a rounded crimson slide: unlike the launcher's own picture,
so that the packaged demo shows that `packtool build --icon` took effect.
The file holds 16, 32, 48 and 256 pixel pictures, stored as PNG the way
current icon editors store them, so the demo also goes through packtool's
PNG-in-.ico path. Uses Debian's python3-pil.
"""

import math
import sys

from PIL import Image, ImageDraw

SIZES = [16, 32, 48, 256]
SUPERSAMPLE = 4  # drawn larger, then reduced: smooth edges

SLIDE = (176, 28, 52, 255)
EDGE = (90, 10, 26, 255)
STAR = (255, 206, 40, 255)


def star_points(cx, cy, outer, inner):
    points = []
    for i in range(10):
        radius = outer if i % 2 == 0 else inner
        angle = -math.pi / 2 + i * math.pi / 5
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return points


def draw(size):
    big = size * SUPERSAMPLE
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    pen = ImageDraw.Draw(image)
    margin = big * 0.04
    pen.rounded_rectangle((margin, margin, big - margin, big - margin), radius=big * 0.18, fill=EDGE)
    inset = margin + big * 0.07
    pen.rounded_rectangle((inset, inset, big - inset, big - inset), radius=big * 0.13, fill=SLIDE)
    pen.polygon(star_points(big / 2, big * 0.53, big * 0.36, big * 0.15), fill=STAR)
    return image.resize((size, size), Image.LANCZOS)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: demo_icon.py OUT.ico\n")
        return 2
    largest = draw(SIZES[-1])
    # Each size is drawn on its own, not scaled from the largest.
    largest.save(argv[1], format="ICO", sizes=[(s, s) for s in SIZES],
                 append_images=[draw(s) for s in SIZES[:-1]])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
