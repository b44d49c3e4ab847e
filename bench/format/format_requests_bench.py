#!/usr/bin/env python3
"""Formatting request latency through langserver, as an editor sees it.

  bench/format/format_requests_bench.py [--bin=DIR] [--files=N] [ROOT]

langserver is started on ROOT (default: Debian's WordPress) with an empty
cache folder and left to index (until the "finish" of its indexing
session); then the first N PHP files of the root in path order (all by
default) are opened one by one, and for each file one
"textDocument/formatting", one "textDocument/rangeFormatting" over its
middle third of lines and one "textDocument/onTypeFormatting" after its
first ";" are sent, one request at a time, after a "documentSymbol" request
has waited out the work the opening starts (timed too, as "open"). Prints
one JSON line per method: the requests, p50 and p99 of the round trips in
ms (goal: p99 at most 50), and beside them `phpq-dump format`'s time per
file over the same files (parse and format, one thread).
"""

import argparse
import importlib.machinery
import importlib.util
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
SESSION = HERE.parent.parent / "tools" / "lsp-session" / "lsp-session"
OPTIONS = {"tabSize": 4, "insertSpaces": True}


def load_session():
    loader = importlib.machinery.SourceFileLoader("lsp_session", str(SESSION))
    spec = importlib.util.spec_from_loader("lsp_session", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def percentile(values, p):
    if not values:
        return 0.0
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100.0))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default="build/release/bin")
    parser.add_argument("--files", type=int, default=0, help="0: every file")
    parser.add_argument("root", nargs="?", default="/usr/share/wordpress")
    args = parser.parse_args()
    root = pathlib.Path(args.root).resolve()
    lsp = load_session()
    files = lsp.php_files(root)
    if args.files > 0:
        files = files[:args.files]
    if not files:
        print(f"no PHP files under {root}", file=sys.stderr)
        return 1
    binary = str(pathlib.Path(args.bin) / "langserver")
    with tempfile.TemporaryDirectory() as cache:
        os.environ["PHPQUENRIX_CACHE_DIR"] = cache
        os.environ["XDEBUG_MODE"] = "off"
        session = lsp.Session(binary, echo=False)
        session.send({"id": 1, "method": "initialize", "params": {
            "processId": os.getpid(), "rootUri": root.as_uri(), "capabilities": {},
            "initializationOptions": {"extensionVersion": lsp.server_version(binary)}}})
        session.wait_for(1)
        session.send({"method": "initialized", "params": {}})
        start = session.wait_until(lambda m: lsp.indexing_state(m, "start"), "indexing", 1800)
        session.wait_until(lambda m: lsp.indexing_state(m, "finish", start["params"]["sessionId"]),
                           "end of indexing", 1800)
        times = {"open": [], "formatting": [], "rangeFormatting": [], "onTypeFormatting": []}
        next_id = 100

        def ask(method, params):
            nonlocal next_id
            next_id += 1
            began = time.perf_counter()
            name = "documentSymbol" if method == "open" else method
            session.send({"id": next_id, "method": "textDocument/" + name, "params": params})
            session.wait_for(next_id)
            times[method].append((time.perf_counter() - began) * 1000.0)

        for path in files:
            text = path.read_bytes().decode("utf-8", errors="replace")
            uri = path.as_uri()
            doc = {"uri": uri}
            session.send({"method": "textDocument/didOpen", "params": {"textDocument": {
                "uri": uri, "languageId": "php", "version": 1, "text": text}}})
            lines = text.count("\n")
            ask("open", {"textDocument": doc})
            ask("formatting", {"textDocument": doc, "options": OPTIONS})
            ask("rangeFormatting", {"textDocument": doc, "options": OPTIONS, "range": {
                "start": {"line": lines // 3, "character": 0},
                "end": {"line": 2 * lines // 3, "character": 0}}})
            semi = text.find(";")
            line = text.count("\n", 0, semi) if semi >= 0 else 0
            column = semi - (text.rfind("\n", 0, semi) + 1) + 1 if semi >= 0 else 0
            ask("onTypeFormatting", {"textDocument": doc, "options": OPTIONS, "ch": ";",
                                     "position": {"line": line, "character": column}})
            session.send({"method": "textDocument/didClose", "params": {"textDocument": doc}})
        session.send({"id": 2, "method": "shutdown"})
        session.wait_for(2)
        session.send({"method": "exit"})
        session.finish()

    dump = subprocess.run([str(pathlib.Path(args.bin) / "phpq-dump"), "format"] +
                          [str(f) for f in files], capture_output=True, text=True)
    totals = json.loads(dump.stdout.splitlines()[-1])
    per_file = totals["ms"] / max(1, totals["files"])
    for method, values in times.items():
        print(json.dumps({"method": method, "root": str(root), "requests": len(values),
                          "p50_ms": round(percentile(values, 50), 2),
                          "p99_ms": round(percentile(values, 99), 2),
                          "max_ms": round(max(values), 2),
                          "goal_p99_ms": None if method == "open" else 50,
                          "dump_ms_per_file": round(per_file, 3),
                          "dump_mb_per_s": totals["mb_per_s"]}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
