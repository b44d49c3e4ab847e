#!/usr/bin/env python3
"""Checks the doc-comment reader against the text of real comments.

Picks a seeded random sample of doc comments from PHP code bases (found by
PHP's own tokenizer), reads the names and types written after @param,
@return and @var with a simple reading of its own, and compares them with
what `doc-sample tags` extracts. Both sides' type texts are printed through
`doc-sample types`, so spelling differences the type model normalises away
(such as "?int" against "int|null") do not count.

  sample.py --tool build/bin/doc-sample [--count 400] [--seed 1] [ROOT...]
"""

import argparse
import json
import os
import random
import re
import subprocess
import sys

EXTRACT_PHP = r"""
$out = [];
foreach (explode("\n", trim(stream_get_contents(STDIN))) as $file) {
    $code = @file_get_contents($file);
    if ($code === false) continue;
    try { $tokens = @token_get_all($code); } catch (\Throwable $e) { continue; }
    foreach ($tokens as $t) {
        if (is_array($t) && $t[0] === T_DOC_COMMENT) $out[] = [$file, $t[2], $t[1]];
    }
}
echo json_encode($out, JSON_INVALID_UTF8_SUBSTITUTE);
"""

OPEN = "(<[{"
CLOSE = ")>]}"


def doc_lines(comment):
    body = comment
    if body.startswith("/**"):
        body = body[3:]
    if body.endswith("*/"):
        body = body[:-2]
    for line in body.split("\n"):
        yield line.lstrip(" \t\r*").rstrip(" \t\r")


def depth_after(text):
    depth, quote, escaped = 0, "", False
    for c in text:
        if quote:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == quote:
                quote = ""
        elif c in "'\"":
            quote = c
        elif c in OPEN:
            depth += 1
        elif c in CLOSE:
            depth = max(0, depth - 1)
    return depth


def tags(comment):
    """The tag texts of a comment, continued over lines while brackets are open."""
    current = None
    for line in doc_lines(comment):
        if line.startswith("@"):
            if current is not None:
                yield current
            current = line
        elif line and current is not None and depth_after(current) > 0:
            current += " " + line
    if current is not None:
        yield current


def leading_type(text):
    """The type written first: words joined while a union, intersection or
    colon ties them together."""
    words = []
    for word in re.findall(r"\S+", text):
        if words and (depth_after(" ".join(words)) > 0 or word[0] in "|&"
                      or words[-1][-1] in "|&:"):
            words.append(word)
        elif not words:
            words.append(word)
        else:
            break
    return " ".join(words)


def expected(comment):
    params, ret, tool_ret, var, tool_var = [], None, None, None, None
    for tag in tags(comment):
        word, _, rest = tag.partition(" ")
        rest = rest.strip()
        if word in ("@param", "@phpstan-param", "@psalm-param"):
            m = re.match(r"(?:\.\.\.)?&?\$(\w+)", rest)
            if m:
                params.append((m.group(1), ""))
                continue
            # The first "$" outside brackets starts the name ("callable(int $x)"
            # holds one inside).
            at = next((i for i, c in enumerate(rest)
                       if c == "$" and depth_after(rest[:i]) == 0), -1)
            m = re.match(r"\w+", rest[at + 1:]) if at >= 0 else None
            written = rest[:at].strip().rstrip("&. ").strip() if m else ""
            if written:
                params.append((m.group(0), written))
        elif word == "@return" and ret is None and rest:
            ret = leading_type(rest)
        elif word in ("@phpstan-return", "@psalm-return") and rest:
            tool_ret = leading_type(rest)
        elif word == "@var" and var is None and rest:
            text = re.sub(r"^\$\S*\s*", "", rest)
            var = leading_type(text) if text else None
        elif word in ("@phpstan-var", "@psalm-var") and rest:
            text = re.sub(r"^\$\S*\s*", "", rest)
            if text:
                tool_var = leading_type(text)
    return params, tool_ret or ret, tool_var or var


def run(tool, mode, data):
    res = subprocess.run([tool, mode], input=data, capture_output=True, check=True)
    return res.stdout.decode("utf-8", "replace").split("\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--count", type=int, default=400)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("roots", nargs="*", default=["/usr/share/php", "/usr/share/wordpress"])
    args = ap.parse_args()

    files = sorted(os.path.join(d, f) for root in args.roots for d, _, fs in os.walk(root)
                   for f in fs if f.endswith(".php"))
    found = subprocess.run(["php", "-d", "memory_limit=-1", "-r", EXTRACT_PHP],
                           input="\n".join(files).encode(), capture_output=True, check=True,
                           env={**os.environ, "XDEBUG_MODE": "off"})
    comments = [c for c in json.loads(found.stdout)
                if re.search(r"@(?:param|return|var)\b", c[2])]
    rng = random.Random(args.seed)
    sample = rng.sample(comments, min(args.count, len(comments)))

    out = run(args.tool, "tags", b"\0".join(c[2].encode() for c in sample))
    got, cur = [], {"P": [], "R": None, "V": None}
    for line in out:
        if line == "END":
            got.append(cur)
            cur = {"P": [], "R": None, "V": None}
        elif line:
            kind, *rest = line.split("\t")
            if kind == "P":
                cur["P"].append((rest[0], rest[1]))
            else:
                cur[kind] = rest[0]

    want = [expected(c[2]) for c in sample]
    texts = sorted({t for p, r, v in want for t in [x[1] for x in p] + [r or "", v or ""]})
    norm = dict(zip(texts, run(args.tool, "types", "\n".join(texts).encode() + b"\n")))

    checked, bad = 0, []
    for (file, line, _), g, (params, ret, var) in zip(sample, got, want):
        pairs = [("param names", [n for n, _ in params], [n for n, _ in g["P"]]),
                 ("param types", [norm[t] for _, t in params], [t for _, t in g["P"]]),
                 ("return", norm[ret] if ret else None, g["R"]),
                 ("var", norm[var] if var else None, g["V"])]
        for what, w, h in pairs:
            checked += 1
            if w != h:
                bad.append(f"{file}:{line}: {what}: written {w!r}, extracted {h!r}")
    counts = (sum(len(p) for p, _, _ in want), sum(r is not None for _, r, _ in want),
              sum(v is not None for _, _, v in want))
    print(f"{len(sample)} comments sampled from {len(comments)} "
          f"(@param %d, @return %d, @var %d written); "
          f"{checked - len(bad)} of {checked} checks agree" % counts)
    for b in bad:
        print(b)
    return 0 if not bad else 1


if __name__ == "__main__":
    sys.exit(main())
