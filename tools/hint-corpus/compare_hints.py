#!/usr/bin/env python3
"""Compares the type-hint texts of `phpq-dump typetext` with PHP's own
Reflection over a code base: every parameter and return type of every method
that Reflection reports must be named the same by one of our hints within the
method's lines. Prints the counts and the first mismatches.

usage: compare_hints.py PHPQ_DUMP ROOT_FOR_AUTOLOAD DIR..."""
import json
import os
import subprocess
import sys


def norm(text, cls):
    """A type text as a comparable set of members."""
    text = text.strip()
    nullable = text.startswith("?")
    if nullable:
        text = text[1:]
    members = set()
    for m in text.split("|"):
        m = m.strip().strip("()")
        parts = sorted(p.strip().lstrip("\\").lower() for p in m.split("&"))
        parts = [cls.lower() if p in ("self", "static") else p for p in parts]
        members.add("&".join(parts))
    # PHP makes a hint with a null default nullable: only names are compared.
    members.discard("null")
    return frozenset(members)


def main():
    dump, root, dirs = sys.argv[1], sys.argv[2], sys.argv[3:]
    files = []
    for d in dirs:
        for base, _, names in os.walk(d):
            files += [os.path.join(base, n) for n in sorted(names) if n.endswith(".php")]
    here = os.path.dirname(os.path.abspath(__file__))
    reflect = subprocess.run(
        ["php", "-d", "error_reporting=0", os.path.join(here, "reflect_hints.php"), root],
        input="\n".join(files) + "\n", capture_output=True, text=True, env={**os.environ, "XDEBUG_MODE": "off"})
    by_file = {}
    for line in reflect.stdout.splitlines():
        try:
            rec = json.loads(line)
        except ValueError:
            continue
        by_file[rec["file"]] = rec
    queries = []
    for f in files:
        with open(f, "rb") as fh:
            code = fh.read().decode("utf-8", "replace")
        queries.append(json.dumps({"op": "hints", "code": code, "path": f}))
    ours = subprocess.run([dump, "typetext"], input="\n".join(queries) + "\n",
                          capture_output=True, text=True).stdout.splitlines()
    checked = mismatched = skipped = 0
    examples = []
    for f, answer in zip(files, ours):
        rec = by_file.get(f)
        if rec is None:
            continue
        skipped += rec.get("skipped", 0)
        with open(f, "rb") as fh:
            data = fh.read()
        hints = json.loads(answer).get("hints", [])
        line_of = lambda pos: data.count(b"\n", 0, pos) + 1
        placed = [(line_of(h["start_pos"]), h["text"]) for h in hints]
        for m in rec["methods"]:
            texts = [t for (l, t) in placed if m["start"] <= l <= m["end"]]
            pool = [norm(t, m["class"]) for t in texts]
            for i, t in enumerate(m["types"]):
                # PHP gives __toString an implicit string return type.
                if m["name"].lower() == "__tostring" and i == len(m["types"]) - 1 and not texts:
                    continue
                checked += 1
                want = norm(t, m["class"])
                if want in pool:
                    pool.remove(want)
                else:
                    mismatched += 1
                    if len(examples) < 15:
                        examples.append(f"{f}:{m['start']} php={t} ours={texts}")
    print(f"files={len(files)} hints_checked={checked} mismatches={mismatched} classes_not_loaded={skipped}")
    for e in examples:
        print("  " + e)


if __name__ == "__main__":
    main()
