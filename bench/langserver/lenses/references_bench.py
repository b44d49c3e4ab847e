#!/usr/bin/env python3
"""Find-references, code-lens and test-discovery latency through
langserver, as an editor sees it.

  bench/langserver/lenses/references_bench.py [--bin=DIR] [--files=N] [--declarations=N] [ROOT]

langserver is started on ROOT (default: Debian's WordPress,
/usr/share/wordpress) with an empty cache folder, initialized and left to
index (until the "finish" of its indexing session). Then the first N PHP
files right under its wp-includes (100 by default; else under ROOT) are
opened one by one and their code lenses asked twice, one request at a time:
the first answer is built (cold), the second comes from the cache. The
references of the first D declarations those lenses stand above (200 by
default) are asked at each declaration's name, and the test view's
discovery request is sent once. Prints one JSON line: counts, and p50 and
p99 of the round trips in ms (goals: references p99 at most 50, cached
lenses p99 at most 2).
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default="build/release/bin")
    parser.add_argument("--files", type=int, default=100)
    parser.add_argument("--declarations", type=int, default=200)
    parser.add_argument("root", nargs="?", default="/usr/share/wordpress")
    args = parser.parse_args()
    bin_dir = pathlib.Path(args.bin)
    root = pathlib.Path(args.root).resolve()
    folder = root / "wp-includes" if (root / "wp-includes").is_dir() else root
    files = sorted(p for p in folder.glob("*.php") if p.is_file())[:args.files]
    version = (bin_dir / "langserver.version").read_text().strip()
    cold, cached, refs, found, lenses = [], [], [], 0, 0
    declarations = []  # (uri, line, character)
    next_id = 10

    def ask(server, method, params):
        nonlocal next_id
        next_id += 1
        asked = next_id
        start = time.perf_counter()
        server.send({"jsonrpc": "2.0", "id": asked, "method": method, "params": params})
        answer = server.wait(lambda msg: msg.get("id") == asked)
        return answer, (time.perf_counter() - start) * 1000.0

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
            text = data.decode("utf-8", "replace")
            rows = text.split("\n")
            uri = path.as_uri()
            server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                         "params": {"textDocument": {"uri": uri, "languageId": "php",
                                                     "version": 1, "text": text}}})
            for times in (cold, cached):
                answer, ms = ask(server, "textDocument/codeLens", {"textDocument": {"uri": uri}})
                times.append(ms)
                if times is cold:
                    for lens in answer.get("result") or []:
                        lenses += 1
                        arg = (lens.get("command") or {}).get("arguments", [{}])[0]
                        if arg.get("badge") != "usages" or len(declarations) >= args.declarations:
                            continue
                        line = lens["range"]["start"]["line"]
                        name = arg["fqcn"].rsplit("\\", 1)[-1].rsplit("::", 1)[-1].lstrip("$")
                        column = rows[line].find(name) if line < len(rows) else -1
                        if column >= 0 and rows[line].isascii():
                            declarations.append((uri, line, column))
        for uri, line, column in declarations:
            answer, ms = ask(server, "textDocument/references", {
                "textDocument": {"uri": uri}, "position": {"line": line, "character": column},
                "context": {"includeDeclaration": False}})
            refs.append(ms)
            found += len(answer.get("result") or [])
        tests, tests_ms = ask(server, "phpQuenrix/discoverTests", {})
        server.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
        server.wait(lambda m: m.get("id") == 2)
        server.send({"jsonrpc": "2.0", "method": "exit"})
        server.proc.wait(timeout=60)
    print(json.dumps({
        "root": str(root), "files": len(files), "lenses": lenses,
        "lens_cold_p50_ms": round(percentile(cold, 50), 3),
        "lens_cold_p99_ms": round(percentile(cold, 99), 3),
        "lens_cached_p50_ms": round(percentile(cached, 50), 3),
        "lens_cached_p99_ms": round(percentile(cached, 99), 3),
        "declarations": len(refs), "references": found,
        "references_p50_ms": round(percentile(refs, 50), 3),
        "references_p99_ms": round(percentile(refs, 99), 3),
        "test_files": len(tests.get("result") or []), "discover_tests_ms": round(tests_ms, 3)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
