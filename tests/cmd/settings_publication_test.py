#!/usr/bin/env python3
"""The editor's diagnostics settings seen in what langserver publishes,
through lsp-session --script on a small project: with the defaults an
undefined class is reported as an error; a configuration that disables the
rule, or gives it another severity globally or for the project's folder, is
what the next publication of the open document follows.

  settings_publication_test.py SESSION SERVER
"""

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SESSION, SERVER = sys.argv[1:3]
TEXT = "<?php\nfunction f(): void { new MissingThing(); }\n"
CODE = "UndefinedClass"


def run_session(root, settings):
    """The last list published for a.php after `settings` (None: none sent)."""
    path = root / "a.php"
    script = root.parent / "script"
    messages = []
    if settings is not None:
        messages.append({"jsonrpc": "2.0", "method": "workspace/didChangeConfiguration",
                         "params": {"settings": settings}})
    messages.append({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                     "params": {"textDocument": {"uri": path.as_uri(), "languageId": "php",
                                                 "version": 1, "text": TEXT}}})
    script.write_text("".join(json.dumps(m) + "\n" for m in messages), encoding="utf-8")
    env = dict(os.environ, PHPQUENRIX_CACHE_DIR=str(root.parent / "cache"), XDEBUG_MODE="off")
    proc = subprocess.run([sys.executable, SESSION, "--wait-indexed", "--no-open", "--wait", "2",
                           "--script", str(script), SERVER, str(root)], env=env,
                          capture_output=True, text=True, timeout=120)
    last = None
    for line in proc.stdout.splitlines():
        try:
            body = json.loads(line)
        except ValueError:
            continue
        if (body.get("method") == "textDocument/publishDiagnostics"
                and body["params"]["uri"] == path.as_uri()):
            last = body["params"]["diagnostics"]
    return last


class SettingsPublicationTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.tmp.name) / "project"
        self.root.mkdir()
        (self.root / "a.php").write_text(TEXT, encoding="utf-8")

    def tearDown(self):
        self.tmp.cleanup()

    def severities(self, settings):
        published = run_session(self.root, settings)
        self.assertIsNotNone(published, "a.php was never published")
        return [d["severity"] for d in published if d.get("code") == CODE]

    def test_settings_reach_the_publication(self):
        folder = str(self.root)
        cases = [
            ("defaults", None, [1]),
            ("rule disabled", {"diagnostics": {"disabledRules": [CODE]}}, []),
            ("global severity", {"diagnostics": {"ruleSeverities": {CODE: "hint"}}}, [4]),
            ("folder severity over the global one",
             {"diagnostics": {"ruleSeverities": {CODE: "hint"},
                              "byWorkspaceFolder": {folder: {"ruleSeverities": {
                                  CODE: "warning"}}}}}, [2]),
            ("folder disables", {"diagnostics": {"byWorkspaceFolder": {folder: {
                "disabledRules": [CODE]}}}}, []),
        ]
        for name, settings, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.severities(settings), expected)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
