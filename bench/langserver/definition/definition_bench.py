#!/usr/bin/env python3
"""Go-to-definition latency through langserver, as an editor sees it.

  bench/langserver/definition/definition_bench.py [--bin=DIR] [--files=N] [ROOT...]

For each ROOT (default: Debian's WordPress and its Laravel packages,
/usr/share/wordpress and /usr/share/php/Illuminate) langserver is started on
it with an empty cache folder, initialized, and left to index (until the
"finish" of its indexing session); then the first N PHP files of the root in
path order (100 by default) are opened one by one and a definition is asked
at every name of each, one request at a time. Prints one JSON line per root:
the names asked, how many answered a location, p50 and p99 of the round
trips in ms (goals: at most 2 and 20), and beside them the time of one parse
of the same files by `phpq-dump parse-dir`.
"""

import argparse
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from lsp_bench import Server, percentile, utf16_column  # noqa: E402

NAME = re.compile(rb"[A-Za-z_\x80-\xff][A-Za-z0-9_\x80-\xff\\]*")


def bench_root(bin_dir, root, nfiles):
    root = pathlib.Path(root).resolve()
    files = sorted(p for p in root.rglob("*.php") if p.is_file())[:nfiles]
    version = (bin_dir / "langserver.version").read_text().strip()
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
        times, answered, next_id = [], 0, 10
        for path in files:
            data = path.read_bytes()
            uri = path.as_uri()
            server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                         "params": {"textDocument": {"uri": uri, "languageId": "php",
                                                     "version": 1,
                                                     "text": data.decode("utf-8", "replace")}}})
            line_starts = [0] + [m.end() for m in re.finditer(b"\n", data)]
            line = 0
            for m in NAME.finditer(data):
                at = m.start() + (m.end() - m.start()) // 2
                while line + 1 < len(line_starts) and line_starts[line + 1] <= at:
                    line += 1
                character = utf16_column(data[line_starts[line]:at])
                next_id += 1
                ask = next_id
                start = time.perf_counter()
                server.send({"jsonrpc": "2.0", "id": ask, "method": "textDocument/definition",
                             "params": {"textDocument": {"uri": uri},
                                        "position": {"line": line, "character": character}}})
                answer = server.wait(lambda msg: msg.get("id") == ask)
                times.append((time.perf_counter() - start) * 1000.0)
                if answer.get("result"):
                    answered += 1
            server.send({"jsonrpc": "2.0", "method": "textDocument/didClose",
                         "params": {"textDocument": {"uri": uri}}})
        server.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
        server.wait(lambda m: m.get("id") == 2)
        server.send({"jsonrpc": "2.0", "method": "exit"})
        server.proc.wait(timeout=60)
    with tempfile.TemporaryDirectory() as links:
        for i, path in enumerate(files):
            os.symlink(path, os.path.join(links, "%04d.php" % i))
        start = time.perf_counter()
        subprocess.run([str(bin_dir / "phpq-dump"), "parse-dir", links], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        parse_ms = (time.perf_counter() - start) * 1000.0
    return {"root": str(root), "files": len(files), "names": len(times), "answered": answered,
            "p50_ms": round(percentile(times, 50), 3), "p99_ms": round(percentile(times, 99), 3),
            "parse_ms": round(parse_ms, 1)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default="build/release/bin")
    parser.add_argument("--files", type=int, default=100)
    parser.add_argument("roots", nargs="*",
                        default=["/usr/share/wordpress", "/usr/share/php/Illuminate"])
    args = parser.parse_args()
    for root in args.roots:
        print(json.dumps(bench_root(pathlib.Path(args.bin), root, args.files)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
