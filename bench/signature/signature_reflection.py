#!/usr/bin/env python3
"""Compares signature help with PHP's Reflection: inside `\\Cls::m(` and
`$o->m(` (with `$o` typed `\\Cls`) for every public method the classes PHP
can load from the given library folders declare, inside `new \\Cls(` for
every class PHP can instantiate, and inside a call of every built-in
function, the one signature must list Reflection's parameters: the same
count and the same names in order (a class without a constructor: no
signature, or one without parameters). Prints the share that agrees per
form and the first disagreements.

  signature_reflection.py PHPQ_DUMP LIBRARY_ROOT DIR... [--limit=N] [--show=N]
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# A parameter label: an optional type and a blank, the variadic mark, "&" or
# "$", the name, an optional default.
PARAM = re.compile(r"^(?:.*?\s)?(?:\.\.\.)?[&$]([A-Za-z_\x80-\uffff][\w\x80-\uffff]*)(?:\s*=.*)?$", re.S)


def names_of(result):
    """The parameter names of the one signature; None without an answer."""
    if not result or not result.get("signatures"):
        return None
    out = []
    for p in result["signatures"][0].get("parameters", []):
        m = PARAM.match(p["label"])
        out.append(m.group(1) if m else "?" + p["label"])
    return out


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    opts = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
    if len(args) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    dump, lib_root, dirs = args[0], args[1].rstrip("/"), args[2:]
    limit = int(opts.get("limit", "0"))
    env = dict(os.environ, XDEBUG_MODE="off")
    reflect = subprocess.run(["php", os.path.join(HERE, "signature_reflection.php"), lib_root] + dirs,
                             capture_output=True, text=True, env=env, check=True)
    records = [json.loads(line) for line in reflect.stdout.splitlines() if line.startswith("{")]
    if limit:
        records = records[:limit]

    work = tempfile.mkdtemp(prefix="signature-oracle-")
    try:
        root = os.path.join(work, "project")
        os.makedirs(root)
        for d in dirs:
            shutil.copytree(d, os.path.join(root, os.path.relpath(d, lib_root)), symlinks=False)
        with open(os.path.join(root, "composer.json"), "w") as f:
            f.write('{"name":"phpq/signature-oracle"}\n')
        probe, cases = ["<?php\n"], []
        size = len(probe[0])

        def add(line, marker, record, form):
            nonlocal size
            at = size + len(line[:line.index(marker) + len(marker)].encode())
            probe.append(line)
            size += len(line.encode())
            cases.append((at, record, form))

        for n, r in enumerate(records):
            if r["kind"] == "method":
                cls, m = r["class"], r["method"]
                add(f"\\{cls}::{m}();\n", f"::{m}(", r, "static")
                add(f"function __probe_{n}(\\{cls} $o) {{ $o->{m}(); }}\n", f"->{m}(", r, "instance")
            elif r["kind"] == "new":
                add(f"new \\{r['class']}();\n", f"\\{r['class']}(", r, "new")
            else:
                add(f"{r['function']}();\n", f"{r['function']}(", r, "builtin")
        probe_path = os.path.join(root, "probe.php")
        with open(probe_path, "w") as f:
            f.write("".join(probe))
        run = subprocess.run([dump, "signature-help", root, probe_path] + [f"--at={c[0]}" for c in cases],
                             capture_output=True, text=True, env=dict(env, PHPQUENRIX_CACHE_DIR=os.path.join(work, "cache")),
                             check=False)
    finally:
        shutil.rmtree(work, ignore_errors=True)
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
        got = names_of(answers.get(at))
        want = r["params"]
        ok = (got in (None, [])) if want is None else got == want
        if ok:
            agree[form] = agree.get(form, 0) + 1
        elif len(misses) < int(opts.get("show", "15")):
            misses.append((form, r.get("class", ""), r.get("method") or r.get("function", ""), want, got))
    all_t = all_a = 0
    for form in ("static", "instance", "new", "builtin"):
        t, a = totals.get(form, 0), agree.get(form, 0)
        all_t, all_a = all_t + t, all_a + a
        print(f"{form}: {a}/{t} agree ({100.0 * a / t if t else 0:.1f}%)")
    print(f"all: {all_a}/{all_t} agree ({100.0 * all_a / all_t if all_t else 0:.1f}%)")
    for miss in misses:
        print("MISS", miss)
    if run.returncode != 0:
        print(run.stderr[-2000:], file=sys.stderr)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
