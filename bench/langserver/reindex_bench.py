#!/usr/bin/env python3
"""The reindex command beside the cold start it repeats, in one session.

  bench/langserver/reindex_bench.py [BIN_DIR] [PROJECT]

Starts langserver through tools/lsp-session's client with an empty cache
folder, waits for the "finish" of initialize's indexing session (the cold
indexing time), then sends "phpQuenrix.reindexWorkspace" and times its
answer. Prints one JSON line: cold_ms, reindex_ms, goal_ms (1.2 times
cold_ms) and within (reindex_ms <= goal_ms). PROJECT defaults to Debian's
WordPress (/usr/share/wordpress).
"""

import importlib.machinery
import importlib.util
import json
import os
import pathlib
import sys
import tempfile
import time

here = pathlib.Path(__file__).resolve().parent
client_path = here.parent.parent / "tools" / "lsp-session" / "lsp-session"
loader = importlib.machinery.SourceFileLoader("lsp_session", str(client_path))
spec = importlib.util.spec_from_loader("lsp_session", loader)
client = importlib.util.module_from_spec(spec)
loader.exec_module(client)


def main() -> int:
    bin_dir = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/release/bin")
    root = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else "/usr/share/wordpress").resolve()
    server = str(bin_dir / "langserver")
    os.environ["XDEBUG_MODE"] = "off"
    with tempfile.TemporaryDirectory() as cache:
        os.environ["PHPQUENRIX_CACHE_DIR"] = cache
        session = client.Session(server, echo=False)
        started = time.monotonic()
        session.send({"id": 1, "method": "initialize", "params": {
            "processId": os.getpid(), "rootUri": root.as_uri(), "capabilities": {},
            "initializationOptions": {"extensionVersion": client.server_version(server)}}})
        session.wait_for(1)
        session.send({"method": "initialized", "params": {}})
        start = session.wait_until(lambda m: client.indexing_state(m, "start"),
                                   "indexing session", 1800)
        session.wait_until(
            lambda m: client.indexing_state(m, "finish", start["params"]["sessionId"]),
            "end of the indexing session", 1800)
        cold_ms = (time.monotonic() - started) * 1000
        started = time.monotonic()
        session.send({"id": 4, "method": "workspace/executeCommand",
                      "params": {"command": "phpQuenrix.reindexWorkspace"}})
        session.wait_until(lambda m: m.get("id") == 4 and "method" not in m, "reindex", 1800)
        reindex_ms = (time.monotonic() - started) * 1000
        session.send({"id": 3, "method": "shutdown"})
        session.wait_for(3)
        session.send({"method": "exit"})
        session.finish()
    goal_ms = cold_ms * 1.2
    print(json.dumps({"project": str(root), "cold_ms": round(cold_ms), "reindex_ms": round(reindex_ms),
                      "goal_ms": round(goal_ms), "within": reindex_ms <= goal_ms},
                     separators=(",", ":")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
