#!/usr/bin/env python3
"""Rename through langserver, checked by PHP itself, and timed.

  bench/langserver/rename/rename_oracle.py [--bin=DIR] [--locals=N] [--privates=N]
      [--classes=N] [--functions=N] [--keep] [ROOT...]

Each ROOT (default: Debian's WordPress and Symfony, /usr/share/wordpress and
/usr/share/php/Symfony) is copied to a temporary folder and langserver is
started on the copy and left to index. rename_oracle.php picks, with PHP's
tokens, the locals of functions whose variables PHP alone decides, the
private methods of classes, the classes declared alone in a file named
after them and the functions declared once, outside every brace; N of each
kind (120, 120, 10 and 0 by default) are taken spread over the root. For each, prepareRename and rename are asked at the name (the
document open), and the answer's edits are applied to a copy of the text:
- locals and private methods: the edits stay in the file, `php -l` passes,
  and PHP's token stream changed only in the renamed identifiers (and the
  `$name` mentions of doc comments) inside the function or class, where
  every occurrence was renamed (rename_oracle.php check);
- classes and functions: a class's file is renamed to the new name in its
  folder (a function's file stays), every changed file passes `php -l`,
  PHP's resolution of every name in it (php-ast,
  tests/symbols/oracle/resolve_names.php) is the old one with the renamed
  name replaced, and no file left unchanged resolves a name to it.
Each document's requests are asked once the open's own analysis is done
(its diagnostics published and the open's handler returned), which is timed
apart and kept out of the request times. Prints one JSON line per
root: p50 and p99 of the open's analysis, per kind the renames asked,
passed, failed and refused (-32803 with a reason, listed on stderr), and p50
and p99 of the prepareRename and rename round trips in ms beside the time of
one parse of the same files per file (`phpq-dump parse-dir`); the first
faults go to stderr. Exit 1 when any rename failed.
"""

import argparse
import collections
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[2]
sys.path.insert(0, str(REPO / "bench" / "support"))
from lsp_bench import (IndexedSession, apply_text_edits, percentile, position_of,  # noqa: E402
                       workspace_edit_files)

ORACLE = HERE / "rename_oracle.php"
RESOLVE = REPO / "tests" / "symbols" / "oracle" / "resolve_names.php"
REFUSED = -32803
NEW_NAMES = {"local": "phpqLocal%d", "private": "phpqPrivate%d", "class": "PhpqRenamed%d",
             "function": "phpq_renamed_fn%d"}
PHP_ENV = dict(os.environ, XDEBUG_MODE="off")


def php(args, stdin):
    run = subprocess.run(["php", "-d", "memory_limit=2G"] + args, input=stdin.encode(), stdout=subprocess.PIPE, env=PHP_ENV, check=True)
    return run.stdout.decode()


def spread(items, wanted):
    if wanted <= 0:
        return []
    if len(items) <= wanted:
        return list(items)
    step = len(items) / wanted
    return [items[int(i * step)] for i in range(wanted)]


def lint(paths):
    """The `php -l` complaints about the files (deprecations of the original
    code are no faults of the edits)."""
    if not paths:
        return []
    run = subprocess.run("xargs -0 -P3 -n1 php -n -d error_reporting=22527 -l 2>&1 | "
                         "grep -v '^No syntax errors' || true", shell=True,
                         input=b"\0".join(str(p).encode() for p in paths),
                         stdout=subprocess.PIPE, env=PHP_ENV)
    return [line for line in run.stdout.decode().splitlines() if line.strip()]


def resolved_names(paths):
    """Per file: its names as PHP resolves them, "kind\tname" lines."""
    out = collections.defaultdict(list)
    for line in php([str(RESOLVE)], "".join(str(p) + "\n" for p in paths)).splitlines():
        file, _, rest = line.partition("\t")
        if rest != "end":
            out[file].append(rest)
    return out


class Root:
    def __init__(self, args, source, work):
        self.args = args
        self.root = work / "root"
        shutil.copytree(source, self.root, symlinks=True)
        self.files = sorted(p for p in self.root.rglob("*.php") if p.is_file())
        self.checks = work / "checks"
        self.checks.mkdir()
        self.count = 0
        self.faults = []
        self.refusals = []
        self.open_ms = []
        self.stats = {kind: {"asked": 0, "passed": 0, "failed": 0, "refused": 0, "prepare": [],
                             "rename": []}
                      for kind in NEW_NAMES}

    def copy(self, data):
        self.count += 1
        path = self.checks / ("%05d.php" % self.count)
        path.write_bytes(data)
        return path

    def fault(self, target, text):
        self.faults.append("%s:%d %s %s: %s" % (os.path.relpath(target["file"], self.root),
                                                target["offset"], target["kind"],
                                                target["name"], text))

    def pick(self):
        found = collections.defaultdict(list)
        for line in php([str(ORACLE), "targets"],
                        "".join(str(p) + "\n" for p in self.files)).splitlines():
            t = json.loads(line)
            found[t["kind"]].append(t)
        wanted = {"local": self.args.locals, "private": self.args.privates,
                  "class": self.args.classes, "function": self.args.functions}
        # A function declared more than once (alternatives under a condition)
        # has no one declaration to rename from.
        names = collections.Counter(t["name"].lower() for t in found["function"])
        found["function"] = [t for t in found["function"] if names[t["name"].lower()] == 1]
        return [t for kind in NEW_NAMES for t in spread(found[kind], wanted[kind])]

    def run(self, session):
        targets = self.pick()
        by_file = collections.defaultdict(list)
        for t in targets:
            by_file[t["file"]].append(t)
        token_jobs, class_jobs = [], []
        for file in sorted(by_file):
            path = pathlib.Path(file)
            data = path.read_bytes()
            # The open's own analysis is timed apart: the requests are asked
            # once its diagnostics are out.
            open_ms = session.open_analysed(path, data)
            if open_ms is not None:
                self.open_ms.append(open_ms)
            for t in by_file[file]:
                stats = self.stats[t["kind"]]
                stats["asked"] += 1
                t["new_name"] = NEW_NAMES[t["kind"]] % stats["asked"]
                params = {"textDocument": {"uri": path.as_uri()},
                          "position": position_of(data, t["offset"])}
                prepare, ms = session.request("textDocument/prepareRename", params)
                stats["prepare"].append(ms)
                answer, ms = session.request("textDocument/rename",
                                             dict(params, newName=t["new_name"]))
                stats["rename"].append(ms)
                error = answer.get("error") or {}
                if error.get("code") == REFUSED and (prepare.get("error") or {}).get("code") == REFUSED:
                    # Refused with a reason: the rename would change more than the name.
                    self.refusals.append("%s:%d %s: %s" % (os.path.relpath(file, self.root),
                                                          t["offset"], t["name"], error["message"]))
                    stats["refused"] += 1
                    continue
                if not prepare.get("result") or not answer.get("result"):
                    self.fault(t, "no rename: %s / %s" % (json.dumps(prepare), json.dumps(answer)))
                    stats["failed"] += 1
                    continue
                files, renames = workspace_edit_files(answer["result"])
                if t["kind"] in ("class", "function"):
                    class_jobs.append((t, files, renames))
                    continue
                if renames or set(files) != {file}:
                    self.fault(t, "edits other files: %s" % sorted(set(files) - {file}))
                    stats["failed"] += 1
                    continue
                after = apply_text_edits(data, files[file])
                if after is None:
                    self.fault(t, "overlapping edits")
                    stats["failed"] += 1
                    continue
                token_jobs.append((t, self.copy(data), self.copy(after)))
            session.close(path)
        self.check_tokens(token_jobs)
        self.check_classes(class_jobs)
        parse_ms = self.parse_time(sorted(by_file))
        out = {"root": self.args.current, "parse_ms_per_file": parse_ms,
               "opened": len(by_file), "open_analysis_p50_ms": round(percentile(self.open_ms, 50), 3),
               "open_analysis_p99_ms": round(percentile(self.open_ms, 99), 3)}
        for kind, s in self.stats.items():
            out[kind] = {"asked": s["asked"], "passed": s["passed"], "failed": s["failed"],
                         "refused": s["refused"],
                         "prepare_p50_ms": round(percentile(s["prepare"], 50), 3),
                         "prepare_p99_ms": round(percentile(s["prepare"], 99), 3),
                         "rename_p50_ms": round(percentile(s["rename"], 50), 3),
                         "rename_p99_ms": round(percentile(s["rename"], 99), 3)}
        return out

    def check_tokens(self, jobs):
        lines = "".join(json.dumps({"old": str(old), "new": str(new), "kind": t["kind"],
                                    "name": t["name"], "new_name": t["new_name"],
                                    "scope": t["scope"]}) + "\n" for t, old, new in jobs)
        verdicts = php([str(ORACLE), "check"], lines).splitlines() if jobs else []
        complaints = lint([new for _, _, new in jobs])
        for (t, old, new), verdict in zip(jobs, verdicts):
            v = json.loads(verdict)
            bad = [c for c in complaints if str(new) in c]
            if v["faults"] or bad or v["renamed"] == 0:
                self.fault(t, "; ".join(v["faults"] + bad) or "nothing renamed")
                self.stats[t["kind"]]["failed"] += 1
            else:
                self.stats[t["kind"]]["passed"] += 1

    def check_classes(self, jobs):
        if not jobs:
            return
        everything = resolved_names(self.files)
        for t, files, renames in jobs:
            kind = t["kind"]
            old_name = t["name"].lower()
            new_name = (t["name"].rpartition("\\")[0] + "\\" + t["new_name"]).lstrip("\\").lower()
            faults = []
            own = pathlib.Path(t["file"])
            moved = [(str(own), str(own.parent / (t["new_name"] + ".php")))] if kind == "class" else []
            if renames != moved:
                faults.append("file renames %s" % renames)
            missed = [f for f, names in everything.items()
                      if f not in files and kind + "\t" + old_name in names]
            if missed:
                faults.append("left unchanged: %s" % [os.path.relpath(f, self.root)
                                                      for f in missed[:3]])
            pairs = []
            for file, edits in sorted(files.items()):
                data = pathlib.Path(file).read_bytes()
                after = apply_text_edits(data, edits)
                if after is None:
                    faults.append("overlapping edits in %s" % file)
                    continue
                pairs.append((self.copy(data), self.copy(after)))
            faults += lint([new for _, new in pairs])
            before = resolved_names([old for old, _ in pairs])
            after = resolved_names([new for _, new in pairs])
            for old, new in pairs:
                expected = [kind + "\t" + new_name if n == kind + "\t" + old_name else n
                            for n in before.get(str(old), [])]
                if after.get(str(new), []) != expected:
                    diff = [(a, b) for a, b in zip(expected, after.get(str(new), [])) if a != b]
                    faults.append("names of %s differ: %s" % (new.name, diff[:3]))
            if faults:
                self.fault(t, "; ".join(faults[:4]))
                self.stats[kind]["failed"] += 1
            else:
                self.stats[kind]["passed"] += 1

    def parse_time(self, files):
        links = self.checks / "parse"
        links.mkdir()
        for i, path in enumerate(files):
            os.symlink(path, links / ("%04d.php" % i))
        start = time.perf_counter()
        subprocess.run([str(self.args.bin / "phpq-dump"), "parse-dir", str(links)], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return round((time.perf_counter() - start) * 1000.0 / max(1, len(files)), 3)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default="build/release/bin", type=pathlib.Path)
    parser.add_argument("--locals", type=int, default=120)
    parser.add_argument("--privates", type=int, default=120)
    parser.add_argument("--classes", type=int, default=10)
    parser.add_argument("--functions", type=int, default=0)
    parser.add_argument("--keep", action="store_true", help="keep the copies for a look")
    parser.add_argument("roots", nargs="*",
                        default=["/usr/share/wordpress", "/usr/share/php/Symfony"])
    args = parser.parse_args()
    args.bin = args.bin.resolve()
    failed = False
    for source in args.roots:
        args.current = source
        work = pathlib.Path(tempfile.mkdtemp(prefix="phpq_rename_oracle_"))
        try:
            root = Root(args, pathlib.Path(source).resolve(), work)
            with IndexedSession(args.bin, root.root) as session:
                result = root.run(session)
            print(json.dumps(result), flush=True)
            for f in root.faults[:40]:
                print("  " + f, file=sys.stderr)
            for r in root.refusals[:10]:
                print("  refused " + r, file=sys.stderr)
            failed |= bool(root.faults)
        finally:
            if args.keep:
                print("kept in %s" % work, file=sys.stderr)
            else:
                shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
