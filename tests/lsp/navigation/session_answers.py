#!/usr/bin/env python3
"""Runs tools/lsp-session with the given arguments and prints only the
answers to the script's own requests (ids from 10), then the exit status:
what the rest of the session prints belongs to other tests.

  session_answers.py LSP_SESSION ARGS...
"""

import json
import subprocess
import sys


def main() -> int:
    run = subprocess.run([sys.executable] + sys.argv[1:], capture_output=True, text=True,
                         check=False)
    for line in run.stdout.splitlines():
        try:
            body = json.loads(line)
        except ValueError:
            continue
        if "exitStatus" in body:
            print(line)
        elif isinstance(body.get("id"), int) and body["id"] >= 10:
            print(line)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
