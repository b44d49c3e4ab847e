#!/usr/bin/env python3
"""The node catalogue generator must refuse a definition file whose totals
or order are off, so a slip in nodes.def cannot reach the build.

Usage: catalogue_check_test.py GEN_NODES_PY NODES_DEF
"""

import os
import subprocess
import sys
import tempfile


def run(gen, text, out_dir):
    path = os.path.join(out_dir, "nodes.def")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return subprocess.run([sys.executable, gen, path, os.path.join(out_dir, "gen")],
                          capture_output=True, text=True)


def replace_first(text, old, new):
    assert old in text, old
    return text.replace(old, new, 1)


def main():
    gen, nodes_def = sys.argv[1], sys.argv[2]
    with open(nodes_def, encoding="utf-8") as f:
        good = f.read()
    cases = [
        ("a token field less",
         replace_first(good, "  token ParameterNameToken\n", ""), "field totals"),
        ("a child field turned into a list",
         replace_first(good, "node ExprArrayItem\n  token SpreadToken\n  node Key\n",
                       "node ExprArrayItem\n  token SpreadToken\n  nodes Key\n"), "field totals"),
        ("a node type less",
         replace_first(good, "node StmtNop\n  token SemicolonToken\n", ""), "node types"),
        ("a node type out of Visitor order",
         replace_first(good, "node Argument\n", "node Zzz\n"), "Visitor order"),
        ("a field twice",
         replace_first(good, "node Root\n  nodes Statements\n",
                       "node Root\n  nodes Statements\n  nodes Statements\n"), "twice"),
        ("a byte string not named Value",
         replace_first(good, "  bytes Value\n", "  bytes Text\n"), "named Value"),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        result = run(gen, good, tmp)
        if result.returncode != 0:
            print("the real catalogue was refused:", result.stderr)
            failures += 1
        for name, text, message in cases:
            result = run(gen, text, tmp)
            if result.returncode == 0 or message not in result.stderr:
                print(f"{name}: expected a refusal mentioning {message!r}, got "
                      f"exit {result.returncode}: {result.stderr.strip()}")
                failures += 1
    if failures:
        sys.exit(1)
    print(f"catalogue check: the real file passes, {len(cases)} broken ones are refused")


if __name__ == "__main__":
    main()
