#!/usr/bin/python3
"""Checks that each of the player's build variants names its own MCI device.

    check_player_variants.py IMAGE=DEVICE IMAGE=DEVICE ...

Each image must hold its device type text, NUL-terminated, exactly once and
none of the others' (the WAV and MP3 variants also rewind and retry in their
own way, so their code differs); all must have the same length.
Prints every problem and exits 1 when there is one.
"""
import sys


def main():
    images = []
    for argument in sys.argv[1:]:
        path, device = argument.rsplit("=", 1)
        with open(path, "rb") as image:
            images.append((path, device.encode("ascii") + b"\0", image.read()))
    problems = []
    for path, text, data in images:
        if data.count(text) != 1:
            problems.append(f"{path}: holds {text[:-1].decode()!r} {data.count(text)} times instead of once")
        for _, other, _ in images:
            if other != text and other in data:
                problems.append(f"{path}: holds another variant's device {other[:-1].decode()!r}")
    if len({len(data) for _, _, data in images}) != 1:
        problems.append("the images differ in length")
    for problem in problems:
        print(problem)
    if not problems:
        print("each variant names its own device")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
