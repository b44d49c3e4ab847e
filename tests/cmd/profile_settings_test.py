#!/usr/bin/env python3
"""langserver's start-up settings seen from outside, through lsp-session:
activity reports, the environment file beside the program, change timing.

  profile_settings_test.py SESSION SERVER PROJECT
"""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SESSION, SERVER, PROJECT = sys.argv[1:4]
PHP_FILES = len(list(pathlib.Path(PROJECT).rglob("*.php")))


def run(server, env_extra, *args, tmp):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PHPQ_")}
    env["TMPDIR"] = tmp
    env.update(env_extra)
    proc = subprocess.run([sys.executable, SESSION, *args, server, PROJECT], env=env,
                          capture_output=True, text=True, timeout=120)
    return proc


def report(tmp):
    path = pathlib.Path(tmp) / "phpquenrix-profiles" / "activity.json"
    return json.loads(path.read_text()) if path.exists() else None


class ActivityProfileTest(unittest.TestCase):
    def test_report_after_the_session_duration(self):
        with tempfile.TemporaryDirectory() as tmp:
            proc = run(SERVER, {"PHPQ_ACTIVITY_PROFILE": "1", "PHPQ_PROFILE_DURATION": "2s"},
                       "--wait=3.5", tmp=tmp)
            self.assertIn('{"exitStatus":0}', proc.stdout)
            data = report(tmp)
            self.assertIsNotNone(data, proc.stderr)
            counts = {(e["kind"], e["method"]): (e["count"], e["cancelled"])
                      for e in data["entries"]}
            self.assertEqual(counts, {
                ("request", "initialize"): (1, 0),
                ("notification", "initialized"): (1, 0),
                ("notification", "textDocument/didOpen"): (PHP_FILES, 0),
                ("request", "phpQuenrix/noSuchMethod"): (1, 0),
            })
            order = [(-e["totalMs"], -e["maxMs"], -e["count"], e["method"])
                     for e in data["entries"]]
            self.assertEqual(order, sorted(order))
            self.assertEqual(data["minDurationMs"], 10)
            text = (pathlib.Path(tmp) / "phpquenrix-profiles" / "activity.txt").read_text()
            self.assertIn("request\tinitialize\tcount=1\tcancelled=0\t", text)
            self.assertIn(str(pathlib.Path(tmp) / "phpquenrix-profiles" / "activity.json"),
                          proc.stderr)

    def test_yes_leaves_profiling_off(self):
        with tempfile.TemporaryDirectory() as tmp:
            run(SERVER, {"PHPQ_ACTIVITY_PROFILE": "yes", "PHPQ_PROFILE_DURATION": "1s"},
                "--wait=2", tmp=tmp)
            self.assertIsNone(report(tmp))

    def test_environment_file_beside_a_copied_program(self):
        with tempfile.TemporaryDirectory() as tmp:
            bindir = pathlib.Path(tmp) / "bin"
            bindir.mkdir()
            server = bindir / "langserver"
            shutil.copy(SERVER, server)
            shutil.copy(pathlib.Path(SERVER).parent / "langserver.version", bindir)
            (bindir / "langserver.env").write_text(
                "# profiling for this copy\n"
                "PHPQ_ACTIVITY_PROFILE = 1\n"
                "PHPQ_PROFILE_DURATION='1s'\n"
                "not a setting\n"
                "PHPQ_SECRET_TOKEN=\"s3cr3t-value\"\n")
            proc = run(str(server), {}, "--wait=2", tmp=tmp)
            self.assertIsNotNone(report(tmp), proc.stderr)
            self.assertNotIn("s3cr3t-value", proc.stderr)
            self.assertIn("PHPQ_SECRET_TOKEN", proc.stderr)
            # A value the editor set wins over the file.
            shutil.rmtree(pathlib.Path(tmp) / "phpquenrix-profiles")
            run(str(server), {"PHPQ_ACTIVITY_PROFILE": "0"}, "--wait=2", tmp=tmp)
            self.assertIsNone(report(tmp))

    def test_unreadable_environment_file_stops_start_up(self):
        with tempfile.TemporaryDirectory() as tmp:
            bindir = pathlib.Path(tmp) / "bin"
            bindir.mkdir()
            server = bindir / "langserver"
            shutil.copy(SERVER, server)
            (bindir / "langserver.env").mkdir()
            proc = subprocess.run([str(server)], input="", capture_output=True, text=True,
                                  timeout=60)
            self.assertNotEqual(proc.returncode, 0)
            self.assertIn("langserver.env", proc.stderr)


class ChangeTimingTest(unittest.TestCase):
    def test_each_change_reports_its_timing(self):
        with tempfile.TemporaryDirectory() as tmp:
            proc = run(SERVER, {"PHPQ_DIDCHANGE_TIMING": "1"}, "--change", tmp=tmp)
            timings = [json.loads(line) for line in proc.stdout.splitlines()
                       if '"phpQuenrix/didChangeTiming"' in line]
            self.assertEqual(len(timings), PHP_FILES)
            for path, t in zip(sorted(pathlib.Path(PROJECT).resolve().rglob("*.php")), timings):
                self.assertEqual(t["params"]["severity"], "info")
                self.assertIn(path.as_uri(), t["params"]["message"])

    def test_off_by_default(self):
        with tempfile.TemporaryDirectory() as tmp:
            proc = run(SERVER, {}, "--change", tmp=tmp)
            self.assertNotIn("didChangeTiming", proc.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
