#!/usr/bin/env python3
"""Inlay-hint latency through langserver, as an editor sees it.

  bench/langserver/inlay/inlay_bench.py [--bin=DIR] [--files=N] [ROOT...]

For each ROOT (default: Debian's WordPress, /usr/share/wordpress) langserver
is started on it with an empty cache folder, initialized, and left to index
(until the "finish" of its indexing session); then the first N PHP files of
the root in path order (100 by default) are opened one by one and the hints
of every 128-line block of each are asked twice, one request at a time: the
first answer is worked out (cold), the second comes from the block cache.
Prints one JSON line per root: the blocks asked, the hints of the cold
answers, and p50 and p99 of the round trips in ms, cold and cached (goals:
cold p99 at most 30, cached at most 2).
"""

import argparse
import json
import os
import pathlib
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "definition"))
from definition_bench import Server, percentile  # noqa: E402

BLOCK = 128


def bench_root(bin_dir, root, nfiles):
    root = pathlib.Path(root).resolve()
    files = sorted(p for p in root.rglob("*.php") if p.is_file())[:nfiles]
    version = (bin_dir / "langserver.version").read_text().strip()
    cold, cached, hints, next_id = [], [], 0, 10
    with tempfile.TemporaryDirectory() as cache:
        env = dict(os.environ, PHPQUENRIX_CACHE_DIR=cache, XDEBUG_MODE="off")
        server = Server(str(bin_dir / "langserver"), env)
        server.send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                     "params": {"processId": os.getpid(), "rootUri": root.as_uri(),
                                "capabilities": {},
                                "initializationOptions": {"extensionVersion": version}}})
        server.wait(lambda m: m.get("id") == 1)
        server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        server.wait(lambda m: m.get("method") == "phpQuenrix/indexingState" and
                    m["params"].get("mode") == "workspace" and
                    m["params"].get("phase") == "finish")
        for path in files:
            data = path.read_bytes()
            uri = path.as_uri()
            server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                         "params": {"textDocument": {"uri": uri, "languageId": "php",
                                                     "version": 1,
                                                     "text": data.decode("utf-8", "replace")}}})
            lines = data.count(b"\n") + 1
            for first in range(0, lines, BLOCK):
                rng = {"start": {"line": first, "character": 0},
                       "end": {"line": first + BLOCK - 1, "character": 0}}
                for times in (cold, cached):
                    next_id += 1
                    ask = next_id
                    start = time.perf_counter()
                    server.send({"jsonrpc": "2.0", "id": ask, "method": "textDocument/inlayHint",
                                 "params": {"textDocument": {"uri": uri}, "range": rng}})
                    answer = server.wait(lambda msg: msg.get("id") == ask)
                    times.append((time.perf_counter() - start) * 1000.0)
                    if times is cold:
                        hints += len(answer.get("result") or [])
            server.send({"jsonrpc": "2.0", "method": "textDocument/didClose",
                         "params": {"textDocument": {"uri": uri}}})
        server.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
        server.wait(lambda m: m.get("id") == 2)
        server.send({"jsonrpc": "2.0", "method": "exit"})
        server.proc.wait(timeout=60)
    return {"root": str(root), "files": len(files), "blocks": len(cold), "hints": hints,
            "cold_p50_ms": round(percentile(cold, 50), 3),
            "cold_p99_ms": round(percentile(cold, 99), 3),
            "cached_p50_ms": round(percentile(cached, 50), 3),
            "cached_p99_ms": round(percentile(cached, 99), 3)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default="build/release/bin")
    parser.add_argument("--files", type=int, default=100)
    parser.add_argument("roots", nargs="*", default=["/usr/share/wordpress"])
    args = parser.parse_args()
    for root in args.roots:
        print(json.dumps(bench_root(pathlib.Path(args.bin), root, args.files)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
