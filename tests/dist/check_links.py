#!/usr/bin/python3
"""Every link and picture of the shipped HTML pages leads somewhere: a page
or picture in the same folder, and for a link with a fragment an element of
that page with that id. A link reads as what it leads to, not as a file name
(`icon.md`, `signing.html`).

Usage: check_links.py DOC_DIR...
Prints one line per fault and exits 1 when there is any.
"""
import os
import sys
from html.parser import HTMLParser
from urllib.parse import unquote, urlsplit


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()
        self.links = []  # (attribute, target, link text)
        self._open_link = None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if "id" in attributes:
            self.ids.add(attributes["id"])
        if tag == "a" and "name" in attributes:
            self.ids.add(attributes["name"])
        if tag == "a" and "href" in attributes:
            self._open_link = [attributes["href"], ""]
        if "src" in attributes:
            self.links.append(("src", attributes["src"], ""))

    def handle_data(self, data):
        if self._open_link is not None:
            self._open_link[1] += data

    def handle_endtag(self, tag):
        if tag == "a" and self._open_link is not None:
            self.links.append(("href", self._open_link[0], self._open_link[1].strip()))
            self._open_link = None


def read_pages(folder):
    pages = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".html"):
            page = Page()
            with open(os.path.join(folder, name), encoding="utf-8") as file:
                page.feed(file.read())
            pages[name] = page
    return pages


def faults_of(folder):
    pages = read_pages(folder)
    if not pages:
        yield f"{folder} holds no HTML page"
    for name, page in pages.items():
        for attribute, target, text in page.links:
            where = f"{os.path.join(folder, name)}: {attribute}={target!r}"
            if text.endswith((".md", ".html", ".htm")):
                yield f"{where} reads as a file name: {text!r}"
            parts = urlsplit(target)
            if parts.scheme or parts.netloc:
                continue
            linked = unquote(parts.path) or name
            if os.sep in linked or "/" in linked or not os.path.isfile(os.path.join(folder, linked)):
                yield f"{where} leads to {linked}, which is not beside it"
                continue
            if parts.fragment:
                if linked not in pages:
                    yield f"{where} names a place in {linked}, which is no page"
                elif unquote(parts.fragment) not in pages[linked].ids:
                    yield f"{where}: {linked} has no element with the id {parts.fragment!r}"


def main(folders):
    faults = [fault for folder in folders for fault in faults_of(folder)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
