#!/usr/bin/env python3
"""Runs `phpq-dump types` over every PHP file below the given folders and
prints the files, crashes (exit codes other than 0 and 1) and the share of
variable occurrences with a known type (present, not unknown or mixed).

usage: types_share.py PHPQ_DUMP DIR..."""
import json
import os
import subprocess
import sys


def main():
    dump, dirs = sys.argv[1], sys.argv[2:]
    files = crashes = syntax = occurrences = known = 0
    for d in dirs:
        for base, _, names in os.walk(d):
            for n in sorted(names):
                if not n.endswith(".php"):
                    continue
                files += 1
                path = os.path.join(base, n)
                r = subprocess.run([dump, "types", path], capture_output=True, text=True)
                if r.returncode == 1:
                    syntax += 1
                    continue
                if r.returncode != 0:
                    crashes += 1
                    print(f"crash {r.returncode}: {path}\n{r.stderr[-2000:]}", file=sys.stderr)
                    continue
                for line in r.stdout.splitlines():
                    o = json.loads(line)
                    if "name" not in o:
                        continue
                    occurrences += 1
                    t = o["type"]
                    if t is not None and t not in ("unknown", "mixed"):
                        known += 1
    share = 100.0 * known / occurrences if occurrences else 0.0
    print(f"files={files} syntax_errors={syntax} crashes={crashes} "
          f"occurrences={occurrences} known={known} share={share:.1f}%")


if __name__ == "__main__":
    main()
