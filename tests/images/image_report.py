"""The verdict every image check prints: one line a problem, or that the image is fine."""


def report(image, problems):
    """Prints the problems found in `image`; returns the exit status."""
    for problem in problems:
        print(f"{image}: {problem}")
    if not problems:
        print(f"{image}: fine")
    return 1 if problems else 0
