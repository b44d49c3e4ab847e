#!/usr/bin/env python3
"""textDocument/codeAction over every PHPDoc diagnostic of WordPress.

  bench/diagnostics/phpdoc_actions_session.py [--build=DIR] [--wordpress=DIR]

One session through tools/lsp-session's client with an empty cache: after
the load and its workspace diagnostics job, each file the job published
PHPDoc diagnostics for (codes starting "PHPDoc") is opened, then asked for
once its diagnostics are published, the code actions of each of those
diagnostics in turn (its range, itself as the context), then closed. Prints the request count, how many answers
held a quick fix resolving the diagnostic, and the latency p50/p99/max of
all requests and of those after a file's first (goal: p99 at most 50 ms).
Counts, per code that has quick fixes, the diagnostics whose answer holds
none resolving them (an orphan tag on a line it does not parse from, say).
Exits 1 when a request fails.
DIR defaults to build/release; WordPress to /usr/share/wordpress.
"""

import argparse
import json
import os
import pathlib
import shutil
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import workspace_session as ws  # noqa: E402  (the session runner beside it)


# The codes whose diagnostics the PHPDoc quick fixes answer.
FIXED_CODES = ("PHPDocMissingParam", "PHPDocOrphanParam", "PHPDocReturnTypeMismatch")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ws.REPO / "build" / "release"))
    parser.add_argument("--wordpress", default="/usr/share/wordpress")
    args = parser.parse_args()
    ws.SERVER = str(pathlib.Path(args.build) / "bin" / "langserver")
    os.environ["XDEBUG_MODE"] = "off"
    root = pathlib.Path(args.wordpress).resolve()

    tmp = pathlib.Path(tempfile.mkdtemp(prefix="phpdoc-actions-"))
    try:
        os.environ["PHPQUENRIX_CACHE_DIR"] = str(tmp / "cache")
        run = ws.Run(ws.SERVER, root, tmp / "session.log")
        run.start()
        published, _ = run.wait_job()
        by_file = {}
        for params in published:
            found = [d for d in params["diagnostics"] if str(d.get("code", "")).startswith("PHPDoc")]
            if found:
                by_file[params["uri"]] = found

        all_ms, later_ms, failed, unfixed = [], [], [], []
        for uri, diagnostics in sorted(by_file.items()):
            text = pathlib.Path(ws.uri_path(uri)).read_text(encoding="utf-8", errors="replace")
            run.session.send({"method": "textDocument/didOpen", "params": {
                "textDocument": {"uri": uri, "languageId": "php", "version": 1, "text": text}}})
            # The editor asks once the squiggles show: after the open
            # document's diagnostics are published.
            run.read_until(lambda m: m.get("method") == "textDocument/publishDiagnostics" and
                           m["params"]["uri"] == uri, f"the diagnostics of {uri}")
            for i, diagnostic in enumerate(diagnostics):
                started = time.monotonic()
                answer = run.request("textDocument/codeAction", {
                    "textDocument": {"uri": uri},
                    "range": diagnostic["range"],
                    "context": {"diagnostics": [diagnostic]},
                })
                ms = (time.monotonic() - started) * 1000
                all_ms.append(ms)
                if i:
                    later_ms.append(ms)
                actions = answer.get("result")
                if not isinstance(actions, list):
                    failed.append((uri, diagnostic["code"], answer.get("error")))
                    continue
                if (diagnostic["code"] in FIXED_CODES and
                        not any(diagnostic in a.get("diagnostics", []) for a in actions)):
                    unfixed.append((uri, diagnostic["code"], diagnostic["message"]))
            run.session.send({"method": "textDocument/didClose",
                              "params": {"textDocument": {"uri": uri}}})
        exit_status = run.finish()

        codes = {}
        for diagnostics in by_file.values():
            for d in diagnostics:
                codes[d["code"]] = codes.get(d["code"], 0) + 1
        for uri, code, detail in failed[:10]:
            print(f"FAIL {ws.uri_path(uri)} {code}: {detail}", flush=True)
        for uri, code, detail in unfixed[:10]:
            print(f"no quick fix: {ws.uri_path(uri)} {code}: {detail}", flush=True)
        print(json.dumps({
            "files": len(by_file),
            "requests": len(all_ms),
            "codes": dict(sorted(codes.items())),
            "failed": len(failed),
            "withoutQuickFix": {c: sum(1 for u in unfixed if u[1] == c) for c in FIXED_CODES},
            "p50Ms": round(ws.percentile(all_ms, 0.5), 2),
            "p99Ms": round(ws.percentile(all_ms, 0.99), 2),
            "maxMs": round(max(all_ms, default=0.0), 2),
            "afterFirstP50Ms": round(ws.percentile(later_ms, 0.5), 2),
            "afterFirstP99Ms": round(ws.percentile(later_ms, 0.99), 2),
            "exitStatus": exit_status,
        }, separators=(",", ":")), flush=True)
        return 0 if exit_status == 0 and not failed else 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
