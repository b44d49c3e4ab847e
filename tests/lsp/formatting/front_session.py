#!/usr/bin/env python3
"""Template documents and a composer.json through langserver and
tools/lsp-session, the package registry a fake one in this process.

  front_session.py LSP_SESSION LANGSERVER FIXTURE GOLDEN
  front_session.py --latency LSP_SESSION LANGSERVER FIXTURE

The first form opens the fixture's manifest and templates (as Tessary
documents), sends each request of the script once and compares the answers
(by id, the fixture's path shown as ROOT) with GOLDEN; PHPQ_UPDATE_GOLDEN=1
rewrites it. --latency instead asks hover at every position of the
manifest and semantic tokens, prepareRename and rename at every position of
the templates, after indexing (registry answers cached), and prints p50 and
p99 per method in milliseconds: a measurement, not a test.
"""

import http.server
import importlib.machinery
import importlib.util
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import time

SEARCH = {"results": [
    {"name": "demo/pkg", "description": "A demo package"},
    {"name": "demo/old", "description": "Old", "abandoned": "demo/pkg"},
]}
METADATA = {"packages": {"demo/pkg": [
    {"version": v, "description": "A demo package", "license": ["MIT"],
     "homepage": "https://demo.example"} for v in
    ["dev-main", "v1.2.0", "1.2.0", "1.1.0", "1.0.0"]]}}


class Registry(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/search.json"):
            body, status = json.dumps(SEARCH), 200
        elif self.path == "/p2/demo/pkg.json":
            body, status = json.dumps(METADATA), 200
        else:
            body, status = "", 404
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def position(text: str, offset: int) -> dict:
    before = text[:offset]
    line = before.count("\n")
    column = before[before.rfind("\n") + 1:]
    return {"line": line, "character": len(column.encode("utf-16-le")) // 2}


def opens(root: pathlib.Path):
    messages = []
    files = [("composer.json", "json")] + [
        (str(p.relative_to(root)), "tessary") for p in sorted((root / "templates").glob("*.tpl"))]
    for rel, language in files:
        messages.append({"method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": (root / rel).as_uri(), "languageId": language, "version": 1,
            "text": (root / rel).read_text()}}})
    return messages


def requests(root: pathlib.Path):
    manifest = (root / "composer.json").read_text()
    page = (root / "templates/page.tpl").read_text()
    m_uri = (root / "composer.json").as_uri()
    p_uri = (root / "templates/page.tpl").as_uri()

    def at(text, needle, skip=1):
        return position(text, text.index(needle) + skip)

    doc = lambda uri, pos: {"textDocument": {"uri": uri}, "position": pos}
    return [
        {"id": 10, "method": "textDocument/hover", "params": doc(m_uri, at(manifest, '"demo/pkg'))},
        {"id": 11, "method": "textDocument/hover", "params": doc(m_uri, at(manifest, '"^1.0'))},
        {"id": 12, "method": "textDocument/hover", "params": doc(m_uri, at(manifest, '"php'))},
        {"id": 13, "method": "textDocument/codeLens", "params": {"textDocument": {"uri": m_uri}}},
        {"id": 14, "method": "textDocument/semanticTokens/full",
         "params": {"textDocument": {"uri": p_uri}}},
        {"id": 15, "method": "textDocument/prepareRename", "params": doc(p_uri, at(page, "title |"))},
        {"id": 16, "method": "textDocument/prepareRename", "params": doc(p_uri, at(page, "extends", 0))},
        {"id": 17, "method": "textDocument/rename",
         "params": dict(doc(p_uri, at(page, "title |")), newName="heading")},
        {"id": 18, "method": "textDocument/rename",
         "params": dict(doc(p_uri, at(page, "title |")), newName="9lives")},
        {"id": 19, "method": "textDocument/hover", "params": {"textDocument": 7}},
        {"id": 20, "method": "textDocument/references",
         "params": dict(doc(p_uri, at(page, "title |")), context={"includeDeclaration": False})},
    ]


def load_lsp_session(path: str):
    loader = importlib.machinery.SourceFileLoader("lsp_session", path)
    spec = importlib.util.spec_from_loader("lsp_session", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def start_registry():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Registry)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    os.environ["PHPQ_REGISTRY_SEARCH_URL"] = base + "/search.json"
    os.environ["PHPQ_REGISTRY_METADATA_URL"] = base + "/p2"
    os.environ["XDEBUG_MODE"] = "off"
    return server


def check(lsp_session: str, langserver: str, root: pathlib.Path, golden: pathlib.Path) -> int:
    start_registry()
    with tempfile.TemporaryDirectory() as tmp:
        script = pathlib.Path(tmp) / "front.script"
        script.write_text("\n".join(json.dumps(m) for m in opens(root) + requests(root)) + "\n")
        out = subprocess.run([sys.executable, lsp_session, "--no-open",
                              "--script", str(script), langserver, str(root)],
                             capture_output=True, text=True, timeout=300)
    if out.returncode != 0:
        print(out.stdout + out.stderr)
        return 1
    answers = {}
    published = set()
    for line in out.stdout.splitlines():
        try:
            message = json.loads(line)
        except ValueError:
            continue
        if isinstance(message.get("id"), int) and message["id"] >= 10 and "method" not in message:
            answers[message["id"]] = line
        if message.get("method") == "textDocument/publishDiagnostics":
            for d in message["params"]["diagnostics"]:
                if d.get("source") == "tessary":
                    published.add(message["params"]["uri"])
    lines = [answers.get(i, '{"id":%d,"missing":true}' % i) for i in range(10, 21)]
    lines += ['{"templateDiagnostics":%s}' % json.dumps(sorted(published))]
    text = "\n".join(lines).replace(root.as_uri(), "file://ROOT").replace(str(root), "ROOT") + "\n"
    if os.environ.get("PHPQ_UPDATE_GOLDEN") == "1":
        golden.write_text(text)
        return 0
    if golden.read_text() != text:
        print("--- expected\n" + golden.read_text() + "--- got\n" + text)
        return 1
    return 0


def latency(lsp_session: str, langserver: str, root: pathlib.Path) -> int:
    start_registry()
    module = load_lsp_session(lsp_session)
    session = module.Session(langserver, echo=False)
    session.send({"id": 1, "method": "initialize", "params": {
        "rootUri": root.as_uri(), "capabilities": {},
        "initializationOptions": {"extensionVersion": module.server_version(langserver)}}})
    session.wait_for(1)
    session.send({"method": "initialized", "params": {}})

    for m in opens(root):
        session.send(m)
    times = {}
    next_id = [100]

    def ask(method, params):
        next_id[0] += 1
        started = time.monotonic()
        session.send({"id": next_id[0], "method": method, "params": params})
        session.wait_for(next_id[0])
        times.setdefault(method, []).append((time.monotonic() - started) * 1000)

    files = [root / "composer.json"] + sorted((root / "templates").glob("*.tpl"))
    for rounds in range(2):  # the first round fills the registry's cache
        times.clear()
        for path in files:
            text, uri = path.read_text(), path.as_uri()
            for offset in range(len(text) + 1):
                pos = position(text, offset)
                doc = {"textDocument": {"uri": uri}, "position": pos}
                if path.name == "composer.json":
                    ask("textDocument/hover", doc)
                else:
                    ask("textDocument/prepareRename", doc)
                    ask("textDocument/rename", dict(doc, newName="renamed"))
            if path.name != "composer.json":
                ask("textDocument/semanticTokens/full", {"textDocument": {"uri": uri}})
    for method, values in sorted(times.items()):
        values.sort()
        p = lambda q: values[min(len(values) - 1, int(q * len(values)))]
        print(json.dumps({"method": method, "requests": len(values), "p50Ms": round(p(0.5), 2),
                          "p99Ms": round(p(0.99), 2)}))
    session.send({"id": 2, "method": "shutdown"})
    session.wait_for(2)
    session.send({"method": "exit"})
    session.finish()
    return 0


def main() -> int:
    args = sys.argv[1:]
    if args and args[0] == "--latency":
        return latency(args[1], args[2], pathlib.Path(args[3]).resolve())
    return check(args[0], args[1], pathlib.Path(args[2]).resolve(), pathlib.Path(args[3]))


if __name__ == "__main__":
    sys.exit(main())
