#!/usr/bin/env python3
"""Find references and the "usages" lens against PHP's own parser (php-ast)
on Debian's WordPress, names resolved as PHP does (namespace, imports, the
global fallback of functions).

Functions: the "usages" lens of every function declared in the files right
under wp-includes against the number of calls php-ast finds in the whole
tree; they agree when find references finds every call.
Classes: for the CLASSES classes declared there with the most uses,
`phpq-dump references` at the class's name against the lines where php-ast
sees the class named (new, static calls, types, extends, instanceof...):
recall and precision over (file, line) pairs.

Prints one JSON line with both results and up to SAMPLES disagreements.

  bench/langserver/lenses/usages_vs_ast.py [--dump=PHPQ_DUMP] [--samples=N] [--classes=N] [ROOT]

Needs php with the ast extension.
"""

import argparse
import collections
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
QUERIES = HERE.parent / "definition" / "definition_vs_ast.php"
KEYWORDS = re.compile(rb"^(new\s+)?(self|static|parent)\b")
COUNT = re.compile(r"^(\d+) usages?$|^1 usage$")


def php_uses(root, files, env):
    """php-ast's uses: the count per resolved function name (lower case), and
    per class name (lower case) its declaration and the (file, line) pairs
    naming it."""
    proc = subprocess.run(["php", "-d", "memory_limit=2G", str(QUERIES), "queries", str(root)]
                          + [str(f) for f in files], env=env, capture_output=True, text=True,
                          check=True)
    calls = collections.Counter()
    classes = {}
    lines_of = {}
    for line in proc.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) < 5:
            continue
        if fields[2] == "function":
            calls[fields[3].lower()] += 1
        elif fields[2] == "class" and ";" not in fields[4]:
            path, offset = fields[0], int(fields[1])
            if path not in lines_of:
                lines_of[path] = pathlib.Path(path).read_bytes()
            row = lines_of[path].count(b"\n", 0, offset)
            entry = classes.setdefault(fields[3].lower(), {"decl": fields[4], "uses": set()})
            entry["uses"].add((path, row))
    return calls, classes


def compare_classes(dump, root, classes, count, samples, env):
    """Recall and precision of find references on the most used classes
    declared right under wp-includes."""
    chosen = sorted(((len(c["uses"]), name, c) for name, c in classes.items()
                     if c["decl"].startswith(str(root / "wp-includes") + "/")
                     and "/" not in c["decl"][len(str(root / "wp-includes")) + 1:]),
                    reverse=True)[:count]
    hits, ours_total, theirs_total, keywords, misses = 0, 0, 0, 0, []
    for _, name, c in chosen:
        path, span = c["decl"].rsplit(":", 1)
        first = int(span.split("-")[0])
        text = pathlib.Path(path).read_bytes()
        rows = text.split(b"\n")
        short = name.rsplit("\\", 1)[-1].encode()
        column = rows[first - 1].lower().find(short)
        if column < 0:
            continue
        offset = sum(len(r) + 1 for r in rows[:first - 1]) + column
        proc = subprocess.run([dump, "references", str(root), path, str(offset)], env=env,
                              capture_output=True, text=True)
        ours = set()
        for line in proc.stdout.splitlines():
            loc = json.loads(line)
            if "uri" not in loc:
                continue
            where = (loc["uri"][len("file://"):], loc["range"]["start"]["line"])
            # self, static and parent (also after new) name the class too,
            # where php-ast resolves no name: counted apart.
            start, end = loc["range"]["start"], loc["range"]["end"]
            row = pathlib.Path(where[0]).read_bytes().split(b"\n")[where[1]]
            if KEYWORDS.match(row[start["character"]:end["character"]].lower()):
                keywords += 1
                continue
            ours.add(where)
        theirs = c["uses"]
        hits += len(ours & theirs)
        ours_total += len(ours)
        theirs_total += len(theirs)
        if ours != theirs and len(misses) < samples:
            misses.append({"class": name, "only_references": sorted(ours - theirs)[:3],
                           "only_php_ast": sorted(theirs - ours)[:3]})
    return {"classes": len(chosen),
            "recall": round(hits / theirs_total, 4) if theirs_total else None,
            "precision": round(hits / ours_total, 4) if ours_total else None,
            "self_static_parent": keywords, "misses": misses}


def lens_count(title):
    if title == "1 usage":
        return 1
    found = COUNT.match(title)
    return int(found.group(1)) if found and found.group(1) else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", default=str(HERE.parents[2] / "build/release/bin/phpq-dump"))
    parser.add_argument("--samples", type=int, default=10)
    parser.add_argument("--classes", type=int, default=30)
    parser.add_argument("root", nargs="?", default="/usr/share/wordpress")
    args = parser.parse_args()
    root = pathlib.Path(args.root)
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, XDEBUG_MODE="off", PHPQUENRIX_CACHE_DIR=str(pathlib.Path(tmp)))
        files = sorted(p for p in root.rglob("*.php")
                       if "/tests/" not in str(p) and "/Tests/" not in str(p))
        calls, classes = php_uses(root, files, env)
        agree, compared, found, expected = 0, 0, 0, 0
        misses = []
        for path in sorted((root / "wp-includes").glob("*.php")):
            proc = subprocess.run([args.dump, "lenses", str(root), str(path)], env=env,
                                  capture_output=True, text=True)
            if proc.returncode != 0:
                print(f"usages_vs_ast: phpq-dump lenses failed on {path}", file=sys.stderr)
                return 1
            source = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for line in proc.stdout.splitlines():
                lens = json.loads(line)
                arg = lens["command"]["arguments"][0]
                if arg.get("badge") != "usages" or "::" in arg["fqcn"]:
                    continue
                # Only a function's lens: its line declares the function (a
                # class or constant may share its name in another case).
                short = arg["fqcn"].rsplit("\\", 1)[-1]
                row = lens["range"]["start"]["line"]
                declared = re.compile(r"\bfunction\s+&?\s*" + re.escape(short) + r"\s*\(")
                if row >= len(source) or not declared.search(source[row]):
                    continue
                name = arg["fqcn"].lower()
                if name not in calls:
                    continue  # a class, constant or function PHP never calls by name
                count = lens_count(lens["command"]["title"])
                compared += 1
                expected += calls[name]
                found += min(count, calls[name])
                if count == calls[name]:
                    agree += 1
                elif len(misses) < args.samples:
                    misses.append({"function": arg["fqcn"], "lens": count, "php_ast": calls[name]})
        functions = {"functions": compared, "agree": agree,
                     "recall": round(found / expected, 4) if expected else None,
                     "misses": misses}
        print(json.dumps({"root": str(root), "functions": functions,
                          "classes": compare_classes(args.dump, root, classes, args.classes,
                                                     args.samples, env)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
