#!/usr/bin/env python3
"""Published diagnostics seen from outside, through lsp-session --script, on
a copy of WordPress's wp-includes: every file published, each time
with a present list, no syntax error for a file `php -l` accepts, and a
file given one syntax error carries it on the line `php -l` names. (An
open can re-analyse the other open documents, which publishes them again;
the last list is the one the editor shows.)

  diagnostics_session_test.py SESSION SERVER WORDPRESS
"""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SESSION, SERVER, WORDPRESS = sys.argv[1:4]
OPENED = 40  # files of wp-includes opened, in name order
INJECTED = "injected.php"


def php_lint(path: pathlib.Path):
    """None when php accepts the file, else the line of its parse error."""
    env = dict(os.environ, XDEBUG_MODE="off")
    proc = subprocess.run(["php", "-l", str(path)], env=env, capture_output=True, text=True,
                          timeout=60)
    if proc.returncode == 0:
        return None
    found = re.search(r"on line (\d+)", proc.stdout + proc.stderr)
    return int(found.group(1)) if found else 0


def is_syntax_error(d):
    # Parser errors are the only errors without a code.
    return "code" not in d and d["severity"] == 1


class DiagnosticsSessionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        root = pathlib.Path(cls.tmp.name) / "wp"
        root.mkdir()
        sources = sorted(pathlib.Path(WORDPRESS, "wp-includes").glob("*.php"))
        for source in sources:
            shutil.copyfile(source, root / source.name)
        cls.opened = [root / s.name for s in sources[:OPENED]]
        cls.root = root
        # One statement broken in the middle of a copied file.
        lines = (root / sources[0].name).read_text(encoding="utf-8").splitlines(True)
        middle = len(lines) // 2
        lines.insert(middle, "$broken = ;\n")
        (root / INJECTED).write_text("".join(lines), encoding="utf-8")
        cls.opened.append(root / INJECTED)
        cls.lint = {p.as_uri(): php_lint(p) for p in cls.opened}

        script = root.parent / "open.script"
        with script.open("w", encoding="utf-8") as out:
            for path in cls.opened:
                text = path.read_bytes().decode("utf-8", errors="replace")
                out.write(json.dumps({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                                      "params": {"textDocument": {
                                          "uri": path.as_uri(), "languageId": "php",
                                          "version": 1, "text": text}}}) + "\n")
        env = dict(os.environ, PHPQUENRIX_CACHE_DIR=str(root.parent / "cache"),
                   XDEBUG_MODE="off")
        proc = subprocess.run([sys.executable, SESSION, "--wait-indexed", "--no-open", "--script",
                               str(script), SERVER, str(root)], env=env, capture_output=True,
                              text=True, timeout=280)
        cls.stdout = proc.stdout
        cls.published = {}
        for line in proc.stdout.splitlines():
            try:
                body = json.loads(line)
            except ValueError:
                continue
            if body.get("method") == "textDocument/publishDiagnostics":
                params = body["params"]
                cls.published.setdefault(params["uri"], []).append(params)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_exit(self):
        self.assertIn('{"exitStatus":0}', self.stdout[-2000:])

    def test_every_file_published(self):
        # The opened ones on open, the closed ones by the workspace diagnostics.
        self.assertEqual(set(self.published), {p.as_uri() for p in self.root.glob("*.php")})
        for uri, got in self.published.items():
            for params in got:
                self.assertEqual(sorted(params.keys()), ["diagnostics", "uri"], uri)
                self.assertIsInstance(params["diagnostics"], list)

    def test_lint_clean_files_carry_no_syntax_error(self):
        clean = [uri for uri, line in self.lint.items() if line is None]
        self.assertGreaterEqual(len(clean), OPENED // 2)
        for uri in clean:
            for params in self.published.get(uri, []):
                errors = [d for d in params["diagnostics"] if is_syntax_error(d)]
                self.assertEqual(errors, [], uri)

    def test_injected_error_on_the_line_php_names(self):
        uri = (pathlib.Path(self.tmp.name) / "wp" / INJECTED).as_uri()
        line = self.lint[uri]
        self.assertIsNotNone(line)
        self.assertIn(uri, self.published)
        errors = [d for d in self.published[uri][-1]["diagnostics"] if is_syntax_error(d)]
        self.assertEqual(len(errors), 1, errors)
        self.assertEqual(errors[0]["range"]["start"]["line"], line - 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
