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
import queue
import re
import subprocess
import sys
import tempfile
import threading
import time

NAME = re.compile(rb"[A-Za-z_\x80-\xff][A-Za-z0-9_\x80-\xff\\]*")


class Server:
    def __init__(self, binary, env):
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env)
        self.inbox = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        out = self.proc.stdout
        while True:
            length = None
            while True:
                line = out.readline()
                if not line:
                    self.inbox.put(None)
                    return
                line = line.strip()
                if not line:
                    break
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            self.inbox.put(json.loads(out.read(length)))

    def send(self, message):
        body = json.dumps(message).encode()
        self.proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.proc.stdin.flush()

    def wait(self, pred, timeout=600.0):
        deadline = time.time() + timeout
        while True:
            msg = self.inbox.get(timeout=max(0.1, deadline - time.time()))
            if msg is None:
                raise RuntimeError("langserver ended")
            if pred(msg):
                return msg


def percentile(values, p):
    if not values:
        return 0.0
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100.0))]


def utf16_column(line_bytes):
    return len(line_bytes.decode("utf-8", "replace").encode("utf-16-le")) // 2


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
