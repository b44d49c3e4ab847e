#!/usr/bin/env python3
"""Runs tools/lsp-session with the given arguments and prints, for each
answer to the script's own requests (ids from 10), every code action's
title and what its edit does to the file: the lines it removes ("-") and
adds ("+"), as a diff of the file's text before and after the edit.

  phpdoc_actions_session.py PROJECT LSP_SESSION ARGS...
"""

import difflib
import json
import pathlib
import subprocess
import sys
from urllib.parse import unquote, urlparse


def offset(lines, position):
    # The fixture is ASCII: UTF-16 characters are bytes.
    return sum(len(l) for l in lines[:position["line"]]) + position["character"]


def apply(text, edits):
    lines = text.splitlines(keepends=True)
    spans = sorted(((offset(lines, e["range"]["start"]), offset(lines, e["range"]["end"]),
                     e["newText"]) for e in edits), reverse=True)
    for start, end, new in spans:
        text = text[:start] + new + text[end:]
    return text


def main() -> int:
    project = pathlib.Path(sys.argv[1]).resolve()
    run = subprocess.run([sys.executable] + sys.argv[2:], capture_output=True, text=True,
                         check=False)
    for line in run.stdout.splitlines():
        try:
            body = json.loads(line)
        except ValueError:
            continue
        if "exitStatus" in body:
            print(line)
            continue
        if not isinstance(body.get("id"), int) or body["id"] < 10:
            continue
        actions = body.get("result")
        if not isinstance(actions, list):
            print(f"{body['id']}: {line}")
            continue
        print(f"{body['id']}: {len(actions)} actions")
        for action in actions:
            codes = [d.get("code") for d in action.get("diagnostics", [])]
            print(f"  {action['title']} ({action.get('kind')}) {codes}")
            for uri, edits in action.get("edit", {}).get("changes", {}).items():
                path = pathlib.Path(unquote(urlparse(uri).path))
                before = path.read_text()
                after = apply(before, edits)
                print(f"    {path.relative_to(project)}: {len(edits)} edit(s)")
                for diff in difflib.unified_diff(before.splitlines(), after.splitlines(),
                                                 lineterm="", n=0):
                    if not diff.startswith(("---", "+++")):
                        print(f"    {diff}")
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
