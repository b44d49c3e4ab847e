#!/usr/bin/env python3
"""Compares the document outline with the declarations php-ast lists: for
every PHP file below ROOT, phpq-dump document-symbols must give the same
namespaces, class-likes, members (methods, properties with promoted ones,
constants, enum cases, trait uses) and free functions and constants, with
the same kinds and nesting. Doc-tag members (the "Magic Methods" group and
the properties a doc comment declares), variables, class aliases and
anonymous classes are left out. Prints the share of files that agree, the share of declarations
found, and the first disagreements.

  document_symbols_ast.py PHPQ_DUMP ROOT [--show=N]
"""

import collections
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GROUPS = {"Methods": 6, "Properties": 7, "Constants": 14, "Functions": 12, "Variables": 13,
          "Traits": 2, "Magic Methods": 2}
CLASS_KINDS = (5, 10, 11)
TRAIT_USE = 111  # a trait use, told apart from an interface
ANONYMOUS = "<unnamed at line "  # the outline's name of an anonymous class


def key(ns, cls, kind, name):
    if kind == TRAIT_USE:
        name = name.lstrip("\\").rsplit("\\", 1)[-1].lower()
    return (ns.lstrip("\\").lower(), cls.lower(), kind, name)


def flatten(records, ns, cls, out):
    for r in records:
        kind, name, children = r["kind"], r["name"], r.get("children", [])
        if not cls and kind == 3:
            flatten(children, name, "", out)
        elif children and GROUPS.get(name) == kind:
            if name == "Traits":
                out.extend(key(ns, cls, TRAIT_USE, c["name"]) for c in children)
            elif name not in ("Magic Methods", "Variables"):
                flatten(children, ns, cls, out)
        elif not cls and kind in CLASS_KINDS:
            if not name.startswith(ANONYMOUS):
                out.append(key(ns, name, kind, name))
                flatten(children, ns, name, out)
        elif kind != 13:  # variables (and class aliases) are left out
            if kind in (6, 12) and name.endswith("()"):
                name = name[:-2]
            if kind == 7:
                name = name.lstrip("$")
            out.append(key(ns, cls, kind, name))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    opts = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    dump, root = args[0], os.path.abspath(args[1])
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs if f.endswith(".php"))
    env = dict(os.environ, XDEBUG_MODE="off")
    listed = subprocess.run(["php", os.path.join(HERE, "document_symbols_ast.php"), root],
                            input="\n".join(files) + "\n", capture_output=True, text=True, env=env,
                            check=True)
    expected = {}
    for line in listed.stdout.splitlines():
        e = json.loads(line)
        if "error" in e:
            continue  # php-ast cannot parse it either
        expected[e["file"]] = e
    with tempfile.TemporaryDirectory(prefix="outline-oracle-") as cache:
        run = subprocess.run([dump, "document-symbols", root] + sorted(expected),
                             capture_output=True, text=True, env=dict(env, PHPQUENRIX_CACHE_DIR=cache),
                             check=False)
    got = {}
    for line in run.stdout.splitlines():
        try:
            body = json.loads(line)
        except ValueError:
            continue
        path = body["file"] if os.path.isabs(body["file"]) else os.path.join(root, body["file"])
        got[path] = body["result"]
    agree = found = wanted = extra = 0
    misses = []
    for path, e in sorted(expected.items()):
        want = collections.Counter(key(*d) for d in e["decls"])
        outline = []
        flatten(got.get(path) or [], "", "", outline)
        doc_props = {c.lstrip("\\"): set(n) for c, n in e["docProps"].items()}
        have = collections.Counter(outline)
        # A property a doc comment declares is listed beside a declared one
        # of the same name: only the declared ones count.
        for k in list(have):
            if k[2] == 7 and k[3] in doc_props.get((k[0] + "\\" + k[1]).lstrip("\\"), ()):
                have[k] = min(have[k], want[k])
        have = +have
        common = sum((want & have).values())
        found += common
        wanted += sum(want.values())
        extra += sum(have.values()) - common
        if want == have:
            agree += 1
        elif len(misses) < int(opts.get("show", "15")):
            misses.append((os.path.relpath(path, root), sorted(want - have)[:4], sorted(have - want)[:4]))
    n = len(expected)
    print(f"{root}: {agree}/{n} files agree ({100.0 * agree / n if n else 0:.1f}%)")
    print(f"declarations found {found}/{wanted} ({100.0 * found / wanted if wanted else 0:.1f}%), "
          f"{extra} extra")
    for m in misses:
        print("MISS", m[0], "missing", m[1], "extra", m[2])
    if run.returncode != 0:
        print(run.stderr[-2000:], file=sys.stderr)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
