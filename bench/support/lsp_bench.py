"""What the scripts that drive langserver share: the server over stdio, a
session on an indexed root, positions and edits as the protocol counts them,
and percentiles.

  import sys, pathlib
  sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[N] / "support"))
  from lsp_bench import IndexedSession, percentile
"""

import json
import os
import queue
import subprocess
import tempfile
import threading
import time
import urllib.parse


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


class IndexedSession:
    """langserver on `root` with an empty cache folder, initialized and left
    to index (until the "finish" of its indexing session); requests go one
    at a time. Use as a context manager: the exit shuts the server down."""

    def __init__(self, bin_dir, root):
        self.bin_dir = bin_dir
        self.root = root
        self.next_id = 10

    def __enter__(self):
        self._cache = tempfile.TemporaryDirectory()
        env = dict(os.environ, PHPQUENRIX_CACHE_DIR=self._cache.name, XDEBUG_MODE="off")
        version = (self.bin_dir / "langserver.version").read_text().strip()
        self.server = Server(str(self.bin_dir / "langserver"), env)
        self.server.send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                          "params": {"processId": os.getpid(), "rootUri": self.root.as_uri(),
                                     "capabilities": {},
                                     "initializationOptions": {"extensionVersion": version}}})
        self.server.wait(lambda m: m.get("id") == 1)
        self.server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        self.server.wait(lambda m: m.get("method") == "phpQuenrix/indexingState" and
                         m["params"].get("mode") == "workspace" and
                         m["params"].get("phase") == "finish")
        return self

    def __exit__(self, *exc):
        try:
            self.server.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
            self.server.wait(lambda m: m.get("id") == 2, timeout=60)
            self.server.send({"jsonrpc": "2.0", "method": "exit"})
            self.server.proc.wait(timeout=60)
        finally:
            if self.server.proc.poll() is None:
                self.server.proc.kill()
            self._cache.cleanup()
        return False

    def notify(self, method, params):
        self.server.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params):
        """The answer and its round trip in ms."""
        self.next_id += 1
        ask = self.next_id
        start = time.perf_counter()
        self.server.send({"jsonrpc": "2.0", "id": ask, "method": method, "params": params})
        answer = self.server.wait(lambda msg: msg.get("id") == ask)
        return answer, (time.perf_counter() - start) * 1000.0

    def open(self, path, data):
        self.notify("textDocument/didOpen",
                    {"textDocument": {"uri": path.as_uri(), "languageId": "php", "version": 1,
                                      "text": data.decode("utf-8", "replace")}})

    # A request the server answers from its parameters alone.
    NO_OP = ("inlayHint/resolve", {"position": {"line": 0, "character": 0}, "label": "x:",
                                   "kind": 2})

    def open_analysed(self, path, data, timeout=120.0):
        """Opens the document and waits for the end of the open's analysis:
        its first diagnostics, then the answer to a no-op request, which the
        server reads only once the open's handler has returned (it goes on
        after publishing). The ms that took; None when nothing was published
        within the timeout."""
        uri = path.as_uri()
        start = time.perf_counter()
        self.open(path, data)
        try:
            self.server.wait(lambda m: m.get("method") == "textDocument/publishDiagnostics" and
                             (m.get("params") or {}).get("uri") == uri, timeout=timeout)
        except queue.Empty:
            return None
        self.request(*self.NO_OP)
        return (time.perf_counter() - start) * 1000.0

    def close(self, path):
        self.notify("textDocument/didClose", {"textDocument": {"uri": path.as_uri()}})


def percentile(values, p):
    if not values:
        return 0.0
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100.0))]


def utf16_column(line_bytes):
    return len(line_bytes.decode("utf-8", "replace").encode("utf-16-le")) // 2


def position_of(data, offset):
    """The protocol position (line, UTF-16 character) of a byte offset."""
    line = data.count(b"\n", 0, offset)
    start = data.rfind(b"\n", 0, offset) + 1
    return {"line": line, "character": utf16_column(data[start:offset])}


def offset_of(data, position):
    """The byte offset of a protocol position (a character past the line's
    end stops at its end)."""
    start = 0
    for _ in range(position["line"]):
        nl = data.find(b"\n", start)
        if nl < 0:
            return len(data)
        start = nl + 1
    end = data.find(b"\n", start)
    if end < 0:
        end = len(data)
    units = 0
    at = start
    text = data[start:end].decode("utf-8", "replace")
    for ch in text:
        if units >= position["character"]:
            break
        units += 2 if ord(ch) > 0xFFFF else 1
        at += len(ch.encode("utf-8"))
    return min(at, end)


def apply_text_edits(data, edits):
    """The bytes with the protocol's text edits applied (their ranges on the
    old text, as the protocol has it); None when two overlap."""
    spans = sorted(((offset_of(data, e["range"]["start"]), offset_of(data, e["range"]["end"]),
                     e["newText"].encode()) for e in edits), key=lambda s: (s[0], s[1]))
    out, at = [], 0
    for start, end, text in spans:
        if start < at:
            return None
        out.append(data[at:start])
        out.append(text)
        at = end
    out.append(data[at:])
    return b"".join(out)


def uri_path(uri):
    return urllib.parse.unquote(urllib.parse.urlparse(uri).path)


def workspace_edit_files(edit):
    """A WorkspaceEdit as {path: [TextEdit]} and its file renames [(old, new)]."""
    files, renames = {}, []
    for uri, edits in (edit.get("changes") or {}).items():
        files.setdefault(uri_path(uri), []).extend(edits)
    for change in edit.get("documentChanges") or []:
        if change.get("kind") == "rename":
            renames.append((uri_path(change["oldUri"]), uri_path(change["newUri"])))
        elif "textDocument" in change:
            files.setdefault(uri_path(change["textDocument"]["uri"]), []).extend(change["edits"])
    return files, renames
