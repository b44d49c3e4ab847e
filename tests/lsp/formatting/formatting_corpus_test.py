#!/usr/bin/env python3
"""The formatting request through langserver on every PHP file of Debian's
WordPress, through lsp-session: each file is opened and formatted; the
edits applied give the text `phpq-dump format` gives for the file; the
formatted text sent as a change and formatted again answers []. A file
with syntax errors answers [] with one warning.

  formatting_corpus_test.py SESSION SERVER DUMP [ROOT]
"""

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SESSION, SERVER, DUMP = sys.argv[1:4]
ROOT = pathlib.Path(sys.argv[4] if len(sys.argv) > 4 else "/usr/share/wordpress")
OPTIONS = {"tabSize": 4, "insertSpaces": True}
FIRST, SECOND = 10000, 20000  # request ids: FIRST + k, SECOND + k for the k-th file


def php_files(root):
    # As lsp-session lists the files it opens.
    return sorted(p for p in root.rglob("*.php") if p.is_file())


def offset_of(text, line, character):
    """The index into text of a protocol place (UTF-16 character)."""
    at = 0
    for _ in range(line):
        lf = text.find("\n", at)
        if lf < 0:
            return len(text)
        at = lf + 1
    units = 0
    while at < len(text) and text[at] != "\n" and units < character:
        units += 2 if ord(text[at]) > 0xFFFF else 1
        at += 1
    return at


def apply_edits(text, edits):
    spans = []
    for e in edits:
        r = e["range"]
        spans.append((offset_of(text, r["start"]["line"], r["start"]["character"]),
                      offset_of(text, r["end"]["line"], r["end"]["character"]), e["newText"]))
    for start, end, new in sorted(spans, reverse=True):
        text = text[:start] + new + text[end:]
    return text


def expected_texts(files, tmp):
    """phpq-dump format's text of each file (None: syntax errors)."""
    out = pathlib.Path(tmp) / "out"
    proc = subprocess.run([DUMP, "format", f"--out={out}"] + [str(f) for f in files],
                          capture_output=True, text=True)
    lines = [json.loads(l) for l in proc.stdout.splitlines()][:-1]
    texts = []
    for f, line in zip(files, lines):
        if line["errors"] != 0:
            texts.append(None)
        elif b"\r" in f.read_bytes():
            # The batch reads line breaks normalised; one file alone keeps its own.
            one = subprocess.run([DUMP, "format", str(f)], capture_output=True)
            texts.append(one.stdout.decode("utf-8", errors="replace"))
        else:
            texts.append(pathlib.Path(line["out"]).read_bytes().decode("utf-8", errors="replace"))
    return texts


@unittest.skipUnless(ROOT.is_dir(), "no corpus")
class FormattingCorpusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = php_files(ROOT)
        with tempfile.TemporaryDirectory() as tmp:
            cls.expected = expected_texts(cls.files, tmp)
            script = pathlib.Path(tmp) / "script"
            with open(script, "w") as s:
                for k, (f, want) in enumerate(zip(cls.files, cls.expected)):
                    uri = f.as_uri()
                    s.write(json.dumps({"jsonrpc": "2.0", "id": FIRST + k,
                                        "method": "textDocument/formatting", "params": {
                                            "textDocument": {"uri": uri}, "options": OPTIONS}}))
                    s.write("\n")
                    if want is None:
                        continue
                    s.write(json.dumps({"jsonrpc": "2.0", "method": "textDocument/didChange",
                                        "params": {"textDocument": {"uri": uri, "version": 2},
                                                   "contentChanges": [{"text": want}]}}))
                    s.write("\n")
                    s.write(json.dumps({"jsonrpc": "2.0", "id": SECOND + k,
                                        "method": "textDocument/formatting", "params": {
                                            "textDocument": {"uri": uri}, "options": OPTIONS}}))
                    s.write("\n")
            env = dict(os.environ, PHPQUENRIX_CACHE_DIR=str(pathlib.Path(tmp) / "cache"),
                       XDEBUG_MODE="off")
            # Each change re-publishes the open files that depend on it: over
            # a hundred thousand publications (700 MB), which this test does
            # not read, and behind which an answer may wait under load.
            proc = subprocess.run([sys.executable, SESSION, "--wait-indexed", "--timeout", "600",
                                   "--drop", "textDocument/publishDiagnostics",
                                   "--drop", "phpQuenrix/fileTodos",
                                   "--script", str(script), SERVER, str(ROOT)], env=env,
                                  capture_output=True, text=True, timeout=1500)
        cls.stdout_tail = proc.stdout[-2000:] + proc.stderr[-2000:]
        cls.answers = {}
        cls.warnings = []
        for line in proc.stdout.splitlines():
            try:
                body = json.loads(line)
            except ValueError:
                continue
            if not isinstance(body, dict):
                continue
            if body.get("method") == "window/showMessage":
                cls.warnings.append(body["params"]["message"])
            elif "id" in body and "method" not in body:
                cls.answers[body["id"]] = body

    def test_every_file_answered_as_the_dump_formats_it(self):
        self.assertGreater(len(self.files), 500)
        unanswered, differ, with_errors = [], [], 0
        for k, (f, want) in enumerate(zip(self.files, self.expected)):
            answer = self.answers.get(FIRST + k)
            if answer is None or not isinstance(answer.get("result"), list):
                unanswered.append(str(f))
                continue
            text = f.read_bytes().decode("utf-8", errors="replace")
            if want is None:
                with_errors += 1
                self.assertEqual(answer["result"], [], f)
                self.assertEqual(len([w for w in self.warnings if f.name in w]) >= 1, True, f)
                continue
            if apply_edits(text, answer["result"]) != want:
                differ.append(str(f))
        self.assertEqual(unanswered, [], self.stdout_tail)
        self.assertEqual(differ[:10], [])
        print(f"formatting through langserver: {len(self.files)} files, {with_errors} with "
              f"syntax errors", file=sys.stderr)

    def test_formatted_text_answers_nothing(self):
        again = []
        for k, (f, want) in enumerate(zip(self.files, self.expected)):
            if want is None:
                continue
            answer = self.answers.get(SECOND + k)
            if answer is None or answer.get("result") != []:
                again.append(str(f))
        self.assertEqual(again[:10], [])

    def test_session_ends(self):
        self.assertIn('{"exitStatus":0}', self.stdout_tail)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
