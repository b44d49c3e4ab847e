#!/usr/bin/env python3
"""The workspace diagnostics job of langserver on a copy of WordPress.

  bench/diagnostics/workspace_session.py [--build=DIR] [--wordpress=DIR] [--requests=N]
                                         [--keep-nested] [--timing]

Three sessions through tools/lsp-session's client, each without open
documents, on a copy of WordPress in a temporary folder:

1. an empty cache: the job's start/finish pair, one publication per closed
   PHP file outside the dependency folder, each equal to `phpq-dump
   diagnostics` of that file (one run over all of them, on one thread);
   phpQuenrix/discoverTodos equal to `phpq-dump todos` of every file, then
   timed over N requests;
2. from that cache: the same lists replayed in path order, no file analysed;
3. one file changed on disk before it: only that file and its include
   neighbours analysed (the files that include it, and those it includes,
   whose stored lists its re-index dropped), its new list equal to
   `phpq-dump diagnostics` of it, the others unchanged.

Prints one line per check ("ok" or "FAIL" with what differs) and the times:
the cold job beside the dump's diagnostics time (goal: at most 1/2.5 of it),
the warm replay (goal: at most 1 s), discoverTodos p50/p99. With --timing
the server runs with PHPQ_WORKSPACE_JOB_TIMING=1 and the cold job's steps and
workers (wall/processor milliseconds) are printed first. Exits 1 when a
check fails. DIR defaults to build/release; WordPress to
/usr/share/wordpress.
"""

import argparse
import concurrent.futures
import importlib.machinery
import importlib.util
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
TIMEOUT = 1800.0


def load_client():
    path = REPO / "tools" / "lsp-session" / "lsp-session"
    loader = importlib.machinery.SourceFileLoader("lsp_session", str(path))
    spec = importlib.util.spec_from_loader("lsp_session", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


client = load_client()


def in_dependency_dir(path: pathlib.Path, root: pathlib.Path) -> bool:
    return "vendor" in path.relative_to(root).parts


def closed_php_files(root: pathlib.Path):
    return [p for p in client.php_files(root) if not in_dependency_dir(p, root)]


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return 0.0
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


class Run:
    """One session: initialize, the job, the TODO publication, optional
    discoverTodos requests, shutdown. The server's log goes to `log`."""

    def __init__(self, server, root: pathlib.Path, log: pathlib.Path):
        self.root = root
        self.log = log
        # The server inherits standard error: point it at the log meanwhile.
        saved = os.dup(2)
        with open(log, "wb") as out:
            os.dup2(out.fileno(), 2)
            try:
                self.session = client.Session(server, echo=False)
            finally:
                os.dup2(saved, 2)
                os.close(saved)
        self.messages = []
        self.next_id = 10

    def read_until(self, matches, what):
        deadline = time.monotonic() + TIMEOUT
        while True:
            body = self.session.bodies.get(timeout=max(0.0, deadline - time.monotonic()))
            if body is None:
                raise EOFError(f"the server closed its output before {what}")
            try:
                message = json.loads(body)
            except ValueError:
                continue
            if not isinstance(message, dict):
                continue
            self.messages.append((time.monotonic(), message))
            if matches(message):
                return message

    def request(self, method, params):
        self.next_id += 1
        request_id = self.next_id
        self.session.send({"id": request_id, "method": method, "params": params})
        return self.read_until(lambda m: m.get("id") == request_id and "method" not in m,
                               f"the answer to {method}")

    def start(self):
        self.request("initialize", {
            "processId": os.getpid(),
            "rootUri": self.root.as_uri(),
            "capabilities": {},
            "initializationOptions": {"extensionVersion": client.server_version(SERVER)},
        })
        self.session.send({"method": "initialized", "params": {}})

    def wait_job(self):
        """The jobs' publications in order and the time from the first
        job's start to the last one's finish, in seconds, once the load's
        indexing session has ended."""
        self.read_until(lambda m: state_of(m, "workspace", "finish"), "the load's end")
        starts = {m["params"]["sessionId"]: t for t, m in self.messages
                  if state_of(m, "diagnostics", "start")}
        ends = {m["params"]["sessionId"]: t for t, m in self.messages
                if state_of(m, "diagnostics", "finish")}
        if not starts or set(starts) != set(ends):
            raise RuntimeError(f"jobs started {sorted(starts)}, finished {sorted(ends)}")
        begun, ended = min(starts.values()), max(ends.values())
        published = [(t, m["params"]) for t, m in self.messages
                     if begun <= t <= ended and m.get("method") == "textDocument/publishDiagnostics"]
        # The job first waits for the load's reference pass: its work runs
        # from its first publication.
        self.working = ended - published[0][0] if published else 0.0
        return [p for t, p in published], ended - begun

    def finish(self):
        self.request("shutdown", None)
        self.session.send({"method": "exit"})
        return self.session.finish()

    def analysed(self):
        """The job's file count from its log line."""
        text = self.log.read_text(errors="replace")
        found = re.findall(r"workspace diagnostics: (\d+) files, full", text)
        return int(found[-1]) if found else None


def state_of(message, mode, phase, sid=None):
    if message.get("method") != "phpQuenrix/indexingState":
        return False
    params = message.get("params") or {}
    return (params.get("mode") == mode and params.get("phase") == phase and
            (sid is None or params.get("sessionId") == sid))


def dump_diagnostics(root: pathlib.Path, files):
    """phpq-dump diagnostics of the files: lists by path, and its time."""
    out = subprocess.run([DUMP, "diagnostics", f"--root={root}"] + [str(f) for f in files],
                         check=True, capture_output=True, text=True).stdout
    lists = {str(f): [] for f in files}
    ms = None
    for line in out.splitlines():
        record = json.loads(line)
        if "file" in record:
            path = record.pop("file")
            lists.setdefault(path, []).append(record)
        elif "ms" in record:
            ms = record["ms"]
    return lists, ms


def dump_todos(path: pathlib.Path):
    out = subprocess.run([DUMP, "todos", str(path)], check=True, capture_output=True,
                         text=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def lists_by_path(published, root):
    """The lists of the files below the root (a file outside it that the
    load's includes reached is counted apart)."""
    out = {}
    for params in published:
        path = uri_path(params["uri"])
        if path.startswith(str(root) + "/"):
            out[path] = params["diagnostics"]
    return out


def duplicates(published):
    seen, twice = set(), []
    for p in published:
        if p["uri"] in seen:
            twice.append(p["uri"])
        seen.add(p["uri"])
    return twice[:5]


def outside(published, root):
    return sorted({uri_path(p["uri"]) for p in published} - set(lists_by_path(published, root)))


def uri_path(uri: str) -> str:
    from urllib.parse import unquote, urlparse
    return unquote(urlparse(uri).path)


CHECKS = []


def check(name, ok, detail=""):
    CHECKS.append(ok)
    print(f"{'ok  ' if ok else 'FAIL'} {name}{'' if ok else ': ' + detail}", flush=True)


def first_difference(want: dict, got: dict):
    for path in sorted(set(want) | set(got)):
        if want.get(path) != got.get(path):
            return f"{path}: want {json.dumps(want.get(path))[:300]} got {json.dumps(got.get(path))[:300]}"
    return ""


def compare_todos(answer, root: pathlib.Path, files):
    """discoverTodos against phpq-dump todos of every file."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        scanned = dict(zip(files, pool.map(dump_todos, files)))
    want = {}
    for path, items in scanned.items():
        if items:
            uri = path.as_uri()
            want[uri] = [(f"{uri}#{i['key']}", i["marker"], i["message"], i["start_line"] - 1,
                          i["end_line"] - 1) for i in items]
    got = {}
    for entry in answer:
        got.setdefault(entry["uri"], [])
        got[entry["uri"]] += [(t["key"], t["marker"], t["message"], t["range"]["start"]["line"],
                               t["range"]["end"]["line"]) for t in entry["todos"]]
    uris = [entry["uri"] for entry in answer]
    check("discoverTodos lists each file once", len(uris) == len(set(uris)))
    check("discoverTodos equals phpq-dump todos", want == got, first_difference(want, got))


def main() -> int:
    global SERVER, DUMP
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(REPO / "build" / "release"))
    parser.add_argument("--wordpress", default="/usr/share/wordpress")
    parser.add_argument("--requests", type=int, default=100)
    parser.add_argument("--keep-nested", action="store_true",
                        help="keep the nested Composer packages as workspaces of their own")
    parser.add_argument("--timing", action="store_true",
                        help="print the cold job's steps and workers from the server's trace")
    args = parser.parse_args()
    if args.timing:
        os.environ["PHPQ_WORKSPACE_JOB_TIMING"] = "1"
    SERVER = str(pathlib.Path(args.build) / "bin" / "langserver")
    DUMP = str(pathlib.Path(args.build) / "bin" / "phpq-dump")
    os.environ["XDEBUG_MODE"] = "off"

    tmp = pathlib.Path(tempfile.mkdtemp(prefix="wsdiag-"))
    try:
        root = tmp / "wordpress"
        shutil.copytree(args.wordpress, root, symlinks=True)
        # Debian's copy holds a Composer package of its own (sodium_compat),
        # a nested workspace, after whose load the root's job analyses every
        # file on every start; without its manifest the copy is one project,
        # whose warm start replays.
        if not args.keep_nested:
            for manifest in root.rglob("composer.json"):
                if manifest.parent != root:
                    manifest.unlink()
        os.environ["PHPQUENRIX_CACHE_DIR"] = str(tmp / "cache")
        files = closed_php_files(root)
        paths = sorted(str(f) for f in files)

        # 1. The empty cache.
        cold = Run(SERVER, root, tmp / "cold.log")
        cold.start()
        published, cold_s = cold.wait_job()
        todos = cold.request("phpQuenrix/discoverTodos", {})["result"]
        todo_ms = []
        for _ in range(args.requests):
            started = time.monotonic()
            cold.request("phpQuenrix/discoverTodos", {})
            todo_ms.append((time.monotonic() - started) * 1000)
        check("cold session exits 0", cold.finish() == 0)
        if args.timing:
            for line in cold.log.read_text(errors="replace").splitlines():
                if "workspace diagnostics timing:" in line and " file " not in line:
                    print(line.split("timing: ", 1)[1].replace(str(root), "ROOT"), flush=True)
        got = lists_by_path(published, root)
        cold_outside = outside(published, root)
        check("cold: one publication per closed PHP file",
              sorted(got) == paths and len(published) - len(cold_outside) == len(paths),
              f"{len(published)} publications, {len(set(got) ^ set(paths))} paths differ, "
              f"twice: {duplicates(published)}")
        want, dump_ms = dump_diagnostics(root, files)
        check("cold: each list equals phpq-dump diagnostics", got == want,
              first_difference(want, got))
        compare_todos(todos, root, files)

        # 2. From the cache.
        warm = Run(SERVER, root, tmp / "warm.log")
        warm.start()
        replayed, warm_s = warm.wait_job()
        check("warm session exits 0", warm.finish() == 0)
        order = [path for path in (uri_path(p["uri"]) for p in replayed) if path in got]
        check("warm: replayed in path order", order == sorted(order) and sorted(order) == paths,
              f"{len(order)} publications, first out of order: "
              f"{next((b for a, b in zip(order, order[1:]) if b < a), None)}, twice: {duplicates(replayed)}")
        check("warm: the same lists", lists_by_path(replayed, root) == got,
              first_difference(got, lists_by_path(replayed, root)))
        check("warm: no file analysed", warm.analysed() == 0, f"log says {warm.analysed()}")

        # 3. One file changed on disk.
        # A page no other file includes: the job analyses a changed file with
        # the files that include it.
        changed = root / "wp-admin" / "freedoms.php"
        with open(changed, "a") as out:
            out.write("\n<?php function wsdiag_changed() { return $wsdiag_undefined; }\n")
        touched = Run(SERVER, root, tmp / "touched.log")
        touched.start()
        again, touched_s = touched.wait_job()
        check("touched session exits 0", touched.finish() == 0)
        published_now = {uri_path(p["uri"]) for p in again}
        # The changed file, the files that include it and those whose stored
        # list its re-index dropped (the files it includes): a handful.
        published_now = {uri_path(p["uri"]) for p in again}
        neighbours = touched.analysed()
        check("touched: only the changed file and its include neighbours analysed",
              neighbours is not None and 1 <= neighbours <= 10,
              f"log says {neighbours}")
        check("touched: every file published", set(got) <= published_now,
              f"not published: {sorted(set(got) - published_now)[:5]}")
        lists = lists_by_path(again, root)
        new_want, _ = dump_diagnostics(root, [changed])
        check("touched: its new list equals phpq-dump diagnostics",
              lists.get(str(changed)) == new_want[str(changed)] and
              lists.get(str(changed)) != got.get(str(changed)),
              first_difference(new_want, {str(changed): lists.get(str(changed))}))
        rest = {p: l for p, l in lists.items() if p != str(changed)}
        others = {p: l for p, l in got.items() if p != str(changed)}
        check("touched: the others replayed unchanged", rest == others,
              first_difference(others, rest))

        goal = dump_ms / 2.5 if dump_ms else 0
        print(json.dumps({
            "files": len(files),
            "outsideRoot": cold_outside,
            "coldJobMs": round(cold_s * 1000),
            "coldJobWorkMs": round(cold.working * 1000),
            "dumpDiagnosticsOneThreadMs": dump_ms,
            "coldGoalMs": round(goal),
            "coldRatio": round(dump_ms / (cold_s * 1000), 2) if cold_s > 0 else None,
            "coldWorkRatio": round(dump_ms / (cold.working * 1000), 2) if cold.working else None,
            "warmReplayMs": round(warm_s * 1000),
            "touchedJobMs": round(touched_s * 1000),
            "touchedAnalysed": neighbours,
            "discoverTodosP50Ms": round(percentile(todo_ms, 0.5), 2),
            "discoverTodosP99Ms": round(percentile(todo_ms, 0.99), 2),
        }, separators=(",", ":")), flush=True)
        return 0 if all(CHECKS) else 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
