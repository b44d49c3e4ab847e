#!/usr/bin/env python3
"""Applies every code action phpq-dump offers on a copy of a PHP code base
and checks that PHP still accepts the file (php -l): at the start of each
reported diagnostic and inside each class, the edit of every action (a
picker's first candidate that has edits) is applied to the original text.
After "Organize Imports" and "Remove unused import" every class, function
and constant name of the code must resolve as before, as PHP's compiler
resolves it (php-ast; this check is left out without the extension). So
that these actions have work to do, the first block of class imports of
each file is put in reverse order and given an unused import before the
file is checked.

  code_actions_oracle.py PHPQ_DUMP SOURCE_DIR [MAX_FILES]

Exits 77 (skipped) when SOURCE_DIR or php is missing, 1 on the first file
an action breaks, 0 otherwise. The copy lives in a temporary folder.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ENV = dict(os.environ, XDEBUG_MODE="off")
RESOLVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "symbols",
                        "oracle", "resolve_names.php")
IMPORT_TITLES = ("Organize Imports", "Remove unused import")


def utf16_offset(line_text, character):
    units = 0
    for i, ch in enumerate(line_text):
        if units >= character:
            return i
        units += 2 if ord(ch) > 0xFFFF else 1
    return len(line_text)


def apply_edits(text, edits):
    lines = text.split("\n")
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line) + 1)

    def offset(pos):
        line = pos["line"]
        if line >= len(lines):
            return len(text)
        return starts[line] + utf16_offset(lines[line], pos["character"])

    spans = sorted(((offset(e["range"]["start"]), offset(e["range"]["end"]), e["newText"])
                    for e in edits), reverse=True)
    out = text
    last = None
    for start, end, new in spans:
        if last is not None and end > last:
            return None  # overlapping edits
        out = out[:start] + new + out[end:]
        last = start
    return out


def action_edits(action):
    if action.get("edit"):
        changes = action["edit"].get("changes", {})
        return next(iter(changes.values()), None) or []
    command = action.get("command") or {}
    for arg in command.get("arguments", []):
        for edits in arg.get("editsPerCandidate", []):
            if edits:
                return edits
    return []


def php_lint(path):
    run = subprocess.run(["php", "-l", path], capture_output=True, text=True, env=ENV,
                         check=False)
    return run.returncode == 0, run.stdout + run.stderr


IMPORT_LINE = re.compile(r"^use [A-Za-z_][\w\\]*( as \w+)?;$")
UNUSED_IMPORT = "use Oracle\\Unused\\Nothing;"


def untidy_imports(text):
    """The text with its first run of class imports reversed and an unused
    import behind them; None when it has no such run."""
    lines = text.split("\n")
    first = next((i for i, line in enumerate(lines) if IMPORT_LINE.match(line)), None)
    if first is None:
        return None
    last = first
    while last + 1 < len(lines) and IMPORT_LINE.match(lines[last + 1]):
        last += 1
    block = list(reversed(lines[first:last + 1])) + [UNUSED_IMPORT]
    return "\n".join(lines[:first] + block + lines[last + 1:])


def resolved_names(path):
    """The names of the file's code as PHP resolves them, in tree order."""
    run = subprocess.run(["php", RESOLVER], input=path + "\n", capture_output=True, text=True,
                         env=ENV, check=False)
    return [line.split("\t", 1)[1] for line in run.stdout.splitlines() if "\t" in line]


def has_php_ast():
    run = subprocess.run(["php", "-r", "exit(extension_loaded('ast') ? 0 : 1);"], env=ENV,
                         check=False)
    return run.returncode == 0


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    dump, source = sys.argv[1], sys.argv[2]
    max_files = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    if not os.path.isdir(source) or shutil.which("php") is None:
        print("skipped: no %s or no php" % source)
        return 77
    work = tempfile.mkdtemp(prefix="code-actions-oracle-")
    try:
        root = os.path.join(work, "src")
        shutil.copytree(source, root, symlinks=False, ignore_dangling_symlinks=True)
        files = []
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                if name.endswith(".php"):
                    files.append(os.path.join(folder, name))
        files.sort()
        step = max(1, len(files) // max_files)
        files = files[::step][:max_files]
        checked = actions_seen = 0
        names_checked = {title: 0 for title in IMPORT_TITLES}
        with_ast = has_php_ast()
        for path in files:
            with open(path, encoding="utf-8", errors="surrogateescape") as f:
                text = f.read()
            ok, _ = php_lint(path)
            if not ok:
                continue
            untidy = untidy_imports(text)
            if untidy is not None:
                with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(untidy)
                ok, _ = php_lint(path)
                if not ok:
                    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                        f.write(text)
                else:
                    text = untidy
            names_before = None
            lines = text.split("\n")
            ranges = set()
            diag = subprocess.run([dump, "diagnostics", "--root=" + root, path],
                                  capture_output=True, text=True, env=ENV, check=False)
            for line in diag.stdout.splitlines():
                try:
                    d = json.loads(line)
                except ValueError:
                    continue
                if "range" in d:
                    s = d["range"]["start"]
                    ranges.add((s["line"], s["character"]))
            for i, line in enumerate(lines):
                m = re.search(r"\b(class|public|private|protected)\b", line)
                if m:
                    ranges.add((i, m.start()))
            ranges = sorted(ranges)[:40]
            if not ranges:
                continue
            args = [dump, "code-actions", root, path]
            args += ["--range=%d:%d-%d:%d" % (l, c, l, c) for l, c in ranges]
            run = subprocess.run(args, capture_output=True, text=True, env=ENV, check=False)
            if run.returncode != 0:
                print("FAIL: phpq-dump code-actions exit %d on %s\n%s" %
                      (run.returncode, path, run.stderr[-2000:]))
                return 1
            for line in run.stdout.splitlines():
                answer = json.loads(line)
                for action in answer["result"]:
                    edits = action_edits(action)
                    if not edits:
                        continue
                    actions_seen += 1
                    changed = apply_edits(text, edits)
                    if changed is None:
                        print("FAIL: overlapping edits in %s at %s: %s" %
                              (path, answer["range"], action["title"]))
                        return 1
                    probe = path + ".probe.php"
                    with open(probe, "w", encoding="utf-8", errors="surrogateescape") as f:
                        f.write(changed)
                    ok, message = php_lint(probe)
                    if ok and with_ast and action["title"] in IMPORT_TITLES:
                        if names_before is None:
                            names_before = resolved_names(path)
                        names_after = resolved_names(probe)
                        names_checked[action["title"]] += 1
                        if names_after != names_before:
                            lost = [n for n in names_before if n not in names_after]
                            message = "names resolve otherwise: %s" % (lost[:5] or names_after[:5])
                            ok = False
                    os.remove(probe)
                    if not ok:
                        print("FAIL: %s at %s in %s\n%s" %
                              (action["title"], answer["range"], os.path.relpath(path, root),
                               message))
                        return 1
            checked += 1
        print("files %d, actions applied %d: php -l clean; %s: names resolve as before%s" %
              (checked, actions_seen,
               ", ".join("%s %d" % (t, n) for t, n in names_checked.items()),
               "" if with_ast else " (not checked: no php-ast)"))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
