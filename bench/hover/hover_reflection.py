#!/usr/bin/env python3
"""Compares hover's declarations with PHP's Reflection: for every public
method of the classes PHP can load from the given library folders, hover on
the method name of `\\Cls::m()` and of `$o->m()` (with `$o` typed `\\Cls`),
and for every built-in function on a call of it; each answer must show
Reflection's parameter names in order, each declared type and the return
type (types compared as sets of short lower-cased names). Prints the share
that agrees and the first disagreements.

  hover_reflection.py PHPQ_DUMP LIBRARY_ROOT DIR... [--limit=N] [--work=DIR]
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def strip_generics(text):
    out, depth = [], 0
    for c in text:
        if c in "<{":
            depth += 1
        elif c in ">}":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def type_set(text):
    if text is None:
        return frozenset()
    # Doc types refine declared ones: list<T>, T[] and array{...} are arrays.
    text = re.sub(r"[\w\\]+(\[\])+", "array", strip_generics(text.strip()))
    text = re.sub(r"\b(list|non-empty-array|non-empty-list)\b", "array", text)
    out = set()
    for part in re.split(r"[|&]", text.replace("(", "").replace(")", "")):
        part = part.strip()
        if not part:
            continue
        if part.startswith("?"):
            out.add("null")
            part = part[1:]
        part = part.lstrip("\\").lower()
        out.add(part.rsplit("\\", 1)[-1])
    return frozenset(out)


def split_top(text, sep):
    parts, depth, quote, cur = [], 0, None, []
    i = 0
    while i < len(text):
        c = text[i]
        if quote:
            cur.append(c)
            if c == "\\" and i + 1 < len(text):
                cur.append(text[i + 1])
                i += 1
            elif c == quote:
                quote = None
        elif c in "'\"":
            quote = c
            cur.append(c)
        elif c in "([{":
            depth += 1
            cur.append(c)
        elif c in ")]}":
            depth -= 1
            cur.append(c)
        elif c == sep and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(c)
        i += 1
    if "".join(cur).strip():
        parts.append("".join(cur))
    return parts


def parse_declaration(markdown, name):
    """(params [(name, type set)], return type set) of the first fenced
    declaration naming `name(`, or None."""
    m = re.search(r"```php\n(.*?)\n```", markdown, re.S)
    if not m:
        return None
    decl = m.group(1).split("\n", 1)[0]
    at = decl.lower().find(name.lower() + "(")
    if at < 0:
        return None
    i = at + len(name) + 1
    depth, quote, j = 1, None, i
    while j < len(decl) and depth > 0:
        c = decl[j]
        if quote:
            if c == "\\":
                j += 1
            elif c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        j += 1
    inner = decl[i:j - 1]
    rest = decl[j:].strip()
    ret = type_set(rest[1:]) if rest.startswith(":") else frozenset()
    params = []
    for p in split_top(inner, ","):
        p = p.split("=", 1)[0].strip()
        pm = re.search(r"&?(?:\.\.\.)?\$(\w+)\s*$", p)
        if not pm:
            return None
        params.append((pm.group(1), type_set(p[:pm.start()])))
    return params, ret


def expected(record):
    return ([(p["name"], type_set(p["type"])) for p in record["params"]],
            type_set(record["return"]))


def agrees(got, want):
    """Names in order; each type Reflection declares shown as declared (a
    documented type stands where Reflection has none)."""
    if got is None:
        return False
    (got_params, got_ret), (want_params, want_ret) = got, want
    if [n for n, _ in got_params] != [n for n, _ in want_params]:
        return False
    pairs = list(zip([t for _, t in got_params], [t for _, t in want_params]))
    pairs.append((got_ret, want_ret))
    return all(not w or g == w for g, w in pairs)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    opts = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
    if len(args) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    dump, lib_root, dirs = args[0], args[1].rstrip("/"), args[2:]
    limit = int(opts.get("limit", "0"))
    env = dict(os.environ, XDEBUG_MODE="off")
    reflect = subprocess.run(["php", os.path.join(HERE, "hover_reflection.php"), lib_root] + dirs,
                             capture_output=True, text=True, env=env, check=True)
    records = [json.loads(line) for line in reflect.stdout.splitlines() if line.startswith("{")]
    methods = [r for r in records if r["kind"] == "method"]
    functions = [r for r in records if r["kind"] == "function"]
    if limit:
        methods, functions = methods[:limit], functions[:limit]

    work = opts.get("work") or tempfile.mkdtemp(prefix="hover-oracle-")
    root = os.path.join(work, "project")
    if not os.path.isdir(root):
        os.makedirs(root)
        for d in dirs:
            shutil.copytree(d, os.path.join(root, os.path.relpath(d, lib_root)), symlinks=False)
    with open(os.path.join(root, "composer.json"), "w") as f:
        f.write('{"name":"phpq/hover-oracle"}\n')
    probe, cases = ["<?php\n"], []

    def add(line, marker, record, form):
        at = sum(len(x.encode()) for x in probe) + len(line[:line.index(marker)].encode())
        probe.append(line)
        cases.append((at, record, form))

    for n, r in enumerate(methods):
        cls, m = r["class"], r["method"]
        add(f"\\{cls}::{m}();\n", f"::{m}(", r, "static")
        cases[-1] = (cases[-1][0] + 2,) + cases[-1][1:]
        add(f"function __probe_{n}(\\{cls} $o) {{ $o->{m}(); }}\n", f"->{m}(", r, "instance")
        cases[-1] = (cases[-1][0] + 2,) + cases[-1][1:]
    for r in functions:
        add(f"{r['function']}();\n", f"{r['function']}(", r, "builtin")
    probe_path = os.path.join(root, "probe.php")
    with open(probe_path, "w") as f:
        f.write("".join(probe))

    run = subprocess.run([dump, "hover", root, probe_path] + [f"--at={c[0]}" for c in cases],
                         capture_output=True, text=True, env=env, check=False)
    answers = {}
    for line in run.stdout.splitlines():
        try:
            body = json.loads(line)
        except ValueError:
            continue
        answers[body["offset"]] = body["result"]
    totals, agree, misses = {}, {}, []
    for at, r, form in cases:
        totals[form] = totals.get(form, 0) + 1
        result = answers.get(at)
        name = r.get("method") or r.get("function")
        got = parse_declaration(result["contents"]["value"], name) if result else None
        if agrees(got, expected(r)):
            agree[form] = agree.get(form, 0) + 1
        elif len(misses) < int(opts.get("show", "15")):
            misses.append((form, r.get("class", ""), name, expected(r), got))
    for form in ("static", "instance", "builtin"):
        t = totals.get(form, 0)
        a = agree.get(form, 0)
        print(f"{form}: {a}/{t} agree ({100.0 * a / t if t else 0:.1f}%)")
    for miss in misses:
        print("MISS", miss)
    return 0 if run.returncode == 0 else run.returncode


if __name__ == "__main__":
    sys.exit(main())
