#!/usr/bin/env python3
"""The five formatting requests seen from outside, through lsp-session, on
the fixture project testdata/formatting and the requests of
testdata/formatting.script: each answer by its id, and the warnings.

  formatting_session_test.py SESSION SERVER PROJECT SCRIPT
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SESSION, SERVER, PROJECT, SCRIPT = sys.argv[1:5]


def edit(l1, c1, l2, c2, text):
    return {"range": {"start": {"line": l1, "character": c1},
                      "end": {"line": l2, "character": c2}}, "newText": text}


class FormattingSessionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as cache:
            env = dict(os.environ, PHPQUENRIX_CACHE_DIR=cache)
            proc = subprocess.run([sys.executable, SESSION, "--wait-indexed", "--script", SCRIPT,
                                   SERVER, PROJECT], env=env, capture_output=True, text=True,
                                  timeout=120)
        cls.stdout = proc.stdout
        cls.answers = {}
        cls.warnings = []
        for line in proc.stdout.splitlines():
            try:
                body = json.loads(line)
            except ValueError:
                continue
            if body.get("method") == "window/showMessage":
                cls.warnings.append(body["params"])
            elif "id" in body:
                cls.answers[body["id"]] = body

    def result(self, id_):
        self.assertIn(id_, self.answers, self.stdout)
        self.assertIn("result", self.answers[id_], self.answers[id_])
        return self.answers[id_]["result"]

    def test_exit(self):
        self.assertIn('{"exitStatus":0}', self.stdout)

    def test_already_formatted(self):
        self.assertEqual(self.result(10), [])

    def test_syntax_error_warns_once(self):
        self.assertEqual(self.result(11), [])
        mine = [w for w in self.warnings if "err12.php" in w["message"]]
        self.assertEqual(len(mine), 1, self.warnings)
        self.assertEqual(mine[0]["type"], 2)
        self.assertIn(" 12", mine[0]["message"])
        # On-type formatting of the same document answers nothing, silently.
        self.assertEqual(self.result(26), [])

    def test_range(self):
        self.assertEqual(self.result(12), [edit(3, 0, 7, 0, "if ($a) {\n    echo $b;\n}\n$c = 3;\n")])

    def test_range_changing_lines_outside_answers_nothing(self):
        self.assertEqual(self.result(13), [])

    def test_range_over_the_whole_text_formats_the_document(self):
        self.assertEqual(self.result(14),
                         [edit(0, 0, 5, 0, "<?php\n$a = 1;\nif ($a) {\n    echo 1;\n}\n")])

    def test_on_type(self):
        self.assertEqual(self.result(15), [edit(2, 0, 4, 0, "if ($a) {\n    echo $a;\n")])

    def test_php_block_parsed_as_markup(self):
        self.assertEqual(self.result(16), [])
        self.assertEqual(len([w for w in self.warnings if "dollar.php" in w["message"]]), 1)

    def test_no_php_tag_formats(self):
        answer = self.result(17)
        self.assertEqual(len(answer), 1)
        self.assertEqual(answer[0]["range"]["end"], {"line": 3, "character": 0})

    def test_crlf_and_lone_cr(self):
        whole = "<?php\nif ($a) {\n    echo 1;\n}\n"
        self.assertEqual(self.result(18), [edit(0, 0, 4, 0, whole)])
        self.assertEqual(self.result(19), [edit(0, 0, 4, 0, whole)])
        # Lines of a lone-CR document count as the editor counts them.
        self.assertEqual(self.result(20), [edit(1, 0, 4, 0, "if ($a) {\n    echo 1;\n}\n")])

    def test_html(self):
        self.assertEqual(self.result(21), [])  # enable false
        self.assertEqual(len(self.result(22)), 1)
        self.assertEqual(self.result(23), [])  # div named unformatted by the request
        self.assertEqual(self.result(24), [edit(1, 0, 2, 0, "if ($a) {\n")])
        self.assertEqual(self.result(25), [])  # syntax error: nothing, no warning
        self.assertEqual([w for w in self.warnings if "page.html" in w["message"]], [])

    def test_request_unformatted_adds_to_the_configured_names(self):
        # "section" configured, "div" named by the request: both stay.
        self.assertEqual(self.result(29), [])
        # The configured name alone: only the div's content is indented.
        self.assertEqual(self.result(30), [edit(0, 0, 6, 0, "<div>\n    <p>x</p>\n</div>\n"
                                                "<section>\n<p>y</p>\n</section>\n")])

    def test_tessary_tags_are_normalised(self):
        answer = self.result(28)
        self.assertEqual(len(answer), 1)
        self.assertIn("{{ a }}", answer[0]["newText"])

    def test_bad_params(self):
        self.assertEqual(self.answers[27]["error"]["code"], -32602)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
