#!/usr/bin/env python3
"""Parameter-name hints of langserver checked by PHP's own parser.

  bench/langserver/inlay/hints_vs_ast.py [--bin=DIR] [--files=N] [ROOT...]

For each ROOT (default: Debian's WordPress and Laravel, /usr/share/wordpress
and /usr/share/php/Illuminate) langserver is started on it with an empty
cache folder and left to index; then each PHP file of the root (the first N
in path order when --files is given) is opened, its hints over the whole
file are asked, and it is closed. hints_vs_ast.php compares the
parameter-name hints with the parameters php-ast reads for the calls it can
bind (functions, `new`, static calls, `$this->`). Prints one JSON line per
root (see hints_vs_ast.php for the fields), samples of faults on stderr.
Exit 1 when a hint is wrong or missing.
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "support"))
from lsp_bench import IndexedSession, offset_of  # noqa: E402

PARAMETER_HINT = 2


def hints_of(session, path):
    data = path.read_bytes()
    session.open(path, data)
    lines = data.count(b"\n") + 1
    answer, _ = session.request("textDocument/inlayHint",
                                {"textDocument": {"uri": path.as_uri()},
                                 "range": {"start": {"line": 0, "character": 0},
                                           "end": {"line": lines, "character": 0}}})
    session.close(path)
    return [[offset_of(data, h["position"]), h["label"]] for h in answer.get("result") or []
            if h.get("kind") == PARAMETER_HINT]


def check_root(args, root):
    root = pathlib.Path(root).resolve()
    files = sorted(p for p in root.rglob("*.php") if p.is_file())
    if args.files:
        files = files[:args.files]
    with tempfile.NamedTemporaryFile("w", suffix=".jsonl") as jobs:
        with IndexedSession(args.bin, root) as session:
            for path in files:
                jobs.write(json.dumps({"file": str(path), "hints": hints_of(session, path)}) + "\n")
        jobs.flush()
        with open(jobs.name, "rb") as given:
            run = subprocess.run(["php", "-d", "memory_limit=4G", str(HERE / "hints_vs_ast.php"),
                                  str(root)], stdin=given, stdout=subprocess.PIPE,
                                 env=dict(os.environ, XDEBUG_MODE="off"), check=True)
    result = json.loads(run.stdout)
    result["root"] = str(root)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default="build/release/bin", type=pathlib.Path)
    parser.add_argument("--files", type=int, default=0)
    parser.add_argument("roots", nargs="*",
                        default=["/usr/share/wordpress", "/usr/share/php/Illuminate"])
    args = parser.parse_args()
    args.bin = args.bin.resolve()
    failed = False
    for root in args.roots:
        result = check_root(args, root)
        print(json.dumps(result), flush=True)
        failed |= bool(result["wrong"] or result["missing"])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
