#!/usr/bin/python3
"""Writes the docs as HTML pages with their pictures, all in one folder, for
readers without a Markdown viewer (Windows authors, /usr/share/doc).

Usage: md2html.py OUT_DIR PAGE.md...

Links between the pages become links to their .html files, and every picture
a page shows is copied beside it. A link to a page or a picture that is not
there stops the conversion: a download with a dead link is a broken download.
Every heading gets the id GitHub gives it, so a link to a heading
(`icon.md#version-information`) works on the web page as in the repository.
The output depends on the pages alone, never on where they or OUT_DIR are.
"""
import html
import os
import re
import shutil
import sys
from urllib.parse import urlsplit

import markdown
from markdown.treeprocessors import Treeprocessor
from markdown.extensions import Extension
from markdown.extensions.toc import TocExtension

STYLE = ("body{font-family:sans-serif;max-width:50em;margin:2em auto;padding:0 1em;line-height:1.45}"
         "pre,code{background:#f4f4f4}pre{padding:.6em;overflow:auto}"
         "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .5em}"
         "img{max-width:100%}")


class LocalLinks(Treeprocessor):
    """Points links at the flat folder of pages and collects the pictures."""

    def __init__(self, md, source, pages, pictures):
        super().__init__(md)
        self.source = source
        self.pages = pages
        self.pictures = pictures

    def run(self, root):
        for element in root.iter():
            for attribute in ("href", "src"):
                target = element.get(attribute)
                if target is None:
                    continue
                parts = urlsplit(target)
                if parts.scheme or parts.netloc or not parts.path:
                    continue
                path = os.path.normpath(os.path.join(os.path.dirname(self.source), parts.path))
                name = os.path.basename(path)
                if path.endswith(".md"):
                    if os.path.abspath(path) not in self.pages:
                        raise SystemExit(f"md2html: {self.source} links to {target}, which is not among the pages")
                    name = name[:-3] + ".html"
                elif not os.path.isfile(path):
                    raise SystemExit(f"md2html: {self.source} links to {target}, which does not exist")
                else:
                    self.pictures[name] = path
                element.set(attribute, name + (f"#{parts.fragment}" if parts.fragment else ""))


class LocalLinksExtension(Extension):
    def __init__(self, source, pages, pictures):
        super().__init__()
        self.args = (source, pages, pictures)

    def extendMarkdown(self, md):
        md.treeprocessors.register(LocalLinks(md, *self.args), "local_links", 0)


def github_slug(text, separator):
    """A heading's id as GitHub makes it: lower case, punctuation but hyphens
    dropped, each blank a hyphen (so `--play once|loop` gives
    `--play-onceloop`)."""
    return re.sub(r"[^\w\- ]", "", text.strip().lower()).replace(" ", separator)


def title_of(text, fallback):
    for line in text.splitlines():
        if line.startswith("# "):
            return line[2:].strip()
    return fallback


def main(argv):
    if len(argv) < 3:
        raise SystemExit("usage: md2html.py OUT_DIR PAGE.md...")
    out_dir, sources = argv[1], argv[2:]
    pages = {os.path.abspath(source) for source in sources}
    names = [os.path.basename(source) for source in sources]
    if len(set(names)) != len(names):
        raise SystemExit(f"md2html: two pages would have the same name: {sorted(names)}")
    pictures = {}
    os.makedirs(out_dir, exist_ok=True)
    for source in sources:
        with open(source, encoding="utf-8") as file:
            text = file.read()
        body = markdown.markdown(text, extensions=["tables", "fenced_code",
                                                   TocExtension(slugify=github_slug),
                                                   LocalLinksExtension(source, pages, pictures)])
        name = os.path.splitext(os.path.basename(source))[0] + ".html"
        title = html.escape(title_of(text, name))
        page = (f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>{title}</title>\n'
                f"<style>{STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")
        with open(os.path.join(out_dir, name), "w", encoding="utf-8", newline="\n") as file:
            file.write(page)
    for name, path in sorted(pictures.items()):
        shutil.copyfile(path, os.path.join(out_dir, name))


if __name__ == "__main__":
    main(sys.argv)
