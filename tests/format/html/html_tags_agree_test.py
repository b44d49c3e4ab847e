#!/usr/bin/env python3
"""phpq-dump html-tags against Python's own HTML parser on real pages.

Every start and end tag that html.parser reports must be reported by
html-tags at the same byte offset with the same kind and name, and the other
way round. Tags inside pre and textarea, whose content html-tags keeps raw
and html.parser parses, are left out. Exits 77 (skipped) without pages.
"""
import glob
import html.parser
import json
import os
import subprocess
import sys

PAGES = ["/usr/share/wordpress/readme.html"] + sorted(
    glob.glob("/usr/share/doc/**/*.html", recursive=True))


class Tags(html.parser.HTMLParser):
    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.starts = [0]
        for i, c in enumerate(text):
            if c == "\n":
                self.starts.append(i + 1)
        self.tags = []

    def _at(self):
        line, col = self.getpos()
        return self.starts[line - 1] + col

    def handle_starttag(self, tag, attrs):
        self.tags.append((self._at(), 1, tag))

    def handle_startendtag(self, tag, attrs):
        self.tags.append((self._at(), 1, tag))

    def handle_endtag(self, tag):
        self.tags.append((self._at(), 2, tag))


def main():
    dump = sys.argv[1]
    pages = [p for p in PAGES if os.path.isfile(p) and os.path.getsize(p) > 0]
    if not pages:
        print("no pages: skipped")
        return 77
    failed = 0
    tags = 0
    for page in pages:
        # Latin-1 keeps one character per byte, so offsets are byte offsets.
        text = open(page, "rb").read().decode("latin-1")
        parser = Tags(text)
        parser.feed(text)
        parser.close()
        out = subprocess.run([dump, "html-tags", page], capture_output=True, check=True, text=True,
                             errors="replace").stdout
        ours, raw = [], []
        for line in out.splitlines():
            o = json.loads(line)
            if "kind" in o and o["kind"] in (1, 2):
                ours.append((o["start"], o["kind"], o["name"]))
            elif "raw_content" in o and o["raw_content"] in ("pre", "textarea"):
                raw.append((o["start"], o["end"] if o["end"] >= 0 else len(text)))
        theirs = [t for t in parser.tags if not any(s <= t[0] < e for s, e in raw)]
        tags += len(theirs)
        if ours != theirs:
            failed += 1
            diff = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b),
                        min(len(ours), len(theirs)))
            print(f"{page}: html-tags {ours[diff:diff + 1]}, html.parser {theirs[diff:diff + 1]}")
    print(f"{len(pages) - failed} of {len(pages)} pages agree ({tags} tags)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
