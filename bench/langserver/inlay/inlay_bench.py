#!/usr/bin/env python3
"""Inlay-hint latency through langserver, as an editor sees it.

  bench/langserver/inlay/inlay_bench.py [--bin=DIR] [--files=N] [ROOT...]

For each ROOT (default: Debian's WordPress, /usr/share/wordpress) langserver
is started on it with an empty cache folder, initialized, and left to index
(until the "finish" of its indexing session); then the first N PHP files of
the root in path order (100 by default) are opened one by one. Once the
open's own analysis is done (its diagnostics published and the open's
handler returned; timed apart), the hints of every 128-line block
of it are asked twice, one request at a time: the first answer is worked
out (cold), the second comes from the block cache; after them an
inlayHint/resolve of a hint without data, which the server answers from its
parameters alone, gives the floor of a round trip on the same connection
at the same time. Prints one JSON line per root: the blocks asked, the
hints of the cold answers, and p50 and p99 of the open's analysis and of
the round trips in ms, cold, cached and the floor (goals: cold p99 at most
30, cached at most 2).
"""

import argparse
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from lsp_bench import IndexedSession, percentile  # noqa: E402

BLOCK = 128


def bench_root(bin_dir, root, nfiles):
    root = pathlib.Path(root).resolve()
    files = sorted(p for p in root.rglob("*.php") if p.is_file())[:nfiles]
    opened, cold, cached, floor, hints = [], [], [], [], 0
    with IndexedSession(bin_dir, root) as session:
        for path in files:
            data = path.read_bytes()
            open_ms = session.open_analysed(path, data)
            if open_ms is not None:
                opened.append(open_ms)
            lines = data.count(b"\n") + 1
            for first in range(0, lines, BLOCK):
                params = {"textDocument": {"uri": path.as_uri()},
                          "range": {"start": {"line": first, "character": 0},
                                    "end": {"line": first + BLOCK - 1, "character": 0}}}
                answer, ms = session.request("textDocument/inlayHint", params)
                cold.append(ms)
                hints += len(answer.get("result") or [])
                _, ms = session.request("textDocument/inlayHint", params)
                cached.append(ms)
                # The floor of a round trip: a resolve the server answers
                # from its parameters alone.
                _, ms = session.request(*session.NO_OP)
                floor.append(ms)
            session.close(path)
    return {"root": str(root), "files": len(files), "blocks": len(cold), "hints": hints,
            "open_analysis_p50_ms": round(percentile(opened, 50), 3),
            "open_analysis_p99_ms": round(percentile(opened, 99), 3),
            "cold_p50_ms": round(percentile(cold, 50), 3),
            "cold_p99_ms": round(percentile(cold, 99), 3),
            "cached_p50_ms": round(percentile(cached, 50), 3),
            "cached_p99_ms": round(percentile(cached, 99), 3),
            "floor_p50_ms": round(percentile(floor, 50), 3),
            "floor_p99_ms": round(percentile(floor, 99), 3)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default="build/release/bin", type=pathlib.Path)
    parser.add_argument("--files", type=int, default=100)
    parser.add_argument("roots", nargs="*", default=["/usr/share/wordpress"])
    args = parser.parse_args()
    for root in args.roots:
        print(json.dumps(bench_root(args.bin.resolve(), root, args.files)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
