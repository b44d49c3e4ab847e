#!/usr/bin/env python3
"""Runs the code that "Implement Missing Methods" and the accessor actions
write, with PHP as the judge.

  generated_code_oracle.py PHPQ_DUMP [SYMFONY_DIR]

Missing methods: for every interface of PHP itself that a class may
implement, and every interface of Symfony's components under SYMFONY_DIR
(/usr/share/php/Symfony by default) that PHP can load, a file declares
`class X implements I {}`, once on one line and once with the braces on
lines of their own, in a namespace of its own that imports a Symfony
namespace under an alias. phpq-dump offers the action at each class; all
the edits applied, PHP must load every class (a fatal error fails; the
deprecations of tentative return types are counted, not failed).

Accessors: a class with properties of many declared types gets "Generate
all getters and setters"; PHP then sets a value through every setter and
reads it back through the getter, which must give the same value.

Exits 77 (skipped) without php, 1 on a failure, 0 otherwise.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from code_actions_oracle import action_edits, apply_edits  # noqa: E402

ENV = dict(os.environ, XDEBUG_MODE="off")

# Of the names on stdin, the interfaces PHP loads that a class of its own may
# implement: none that only PHP's classes carry (throwables, dates, enums),
# none beneath Traversable but through Iterator or IteratorAggregate.
IMPLEMENTABLE = r"""
$only_php = ['Throwable', 'DateTimeInterface', 'UnitEnum'];
foreach (explode("\n", trim(stream_get_contents(STDIN))) as $i) {
    try {
        if (!interface_exists($i)) continue;
    } catch (Throwable $e) {
        continue;
    }
    $r = new ReflectionClass($i);
    foreach ($only_php as $o) if ($r->name === $o || $r->isSubclassOf($o)) continue 2;
    if ($r->name === 'Traversable') continue;
    if ($r->isSubclassOf('Traversable') && !$r->isSubclassOf('Iterator')
        && !$r->isSubclassOf('IteratorAggregate')
        && !in_array($r->name, ['Iterator', 'IteratorAggregate'], true)) continue;
    echo $r->name, "\n";
}
"""


def php(code, *args):
    return subprocess.run(["php", "-d", "error_reporting=E_ALL", "-r", code, *args],
                          capture_output=True, text=True, env=ENV, check=False)


def symfony_interfaces(symfony):
    """Full names of the interfaces declared in SYMFONY_DIR."""
    names = []
    decl = re.compile(r"^interface\s+(\w+)", re.M)
    space = re.compile(r"^namespace\s+([\w\\]+)\s*;", re.M)
    for folder, dirs, files in os.walk(symfony):
        dirs[:] = sorted(d for d in dirs if d not in ("Tests", "Test"))
        for name in sorted(files):
            if not name.endswith(".php"):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            ns = space.search(text)
            for m in decl.finditer(text):
                names.append((ns.group(1) + "\\" if ns else "") + m.group(1))
    return names


def implementable(names, loader):
    run = subprocess.run(["php", "-r", loader + IMPLEMENTABLE], input="\n".join(names),
                         capture_output=True, text=True, env=ENV, check=False)
    return run.stdout.split()


def autoloader(symfony):
    loads = sorted(os.path.join(symfony, "Component", c, "autoload.php")
                   for c in os.listdir(os.path.join(symfony, "Component"))
                   if os.path.exists(os.path.join(symfony, "Component", c, "autoload.php")))
    contracts = os.path.join(symfony, "Contracts")
    if os.path.isdir(contracts):
        loads += sorted(os.path.join(contracts, c, "autoload.php") for c in os.listdir(contracts)
                        if os.path.exists(os.path.join(contracts, c, "autoload.php")))
    return "".join("@include_once %s;" % json.dumps(p) for p in loads)


def dump_actions(dump, root, path, ranges, only):
    args = [dump, "code-actions", "--only=" + only, "--diagnostics=none", root, path]
    args += ["--range=%d:%d-%d:%d" % (l, c, l, c) for l, c in ranges]
    run = subprocess.run(args, capture_output=True, text=True, env=ENV, check=False)
    if run.returncode != 0:
        raise RuntimeError("phpq-dump code-actions exit %d: %s" %
                           (run.returncode, run.stderr[-2000:]))
    return [json.loads(line)["result"] for line in run.stdout.splitlines()]


def class_ranges(text, pattern):
    out = []
    for i, line in enumerate(text.split("\n")):
        m = re.search(pattern, line)
        if m:
            out.append((i, m.start(1)))
    return out


def apply_titled(text, answers, title):
    """All edits of the actions titled `title`, one action per answer."""
    edits = []
    for result in answers:
        for action in result:
            if action["title"] == title:
                edits += action_edits(action)
                break
    return apply_edits(text, edits), sum(1 for r in answers if any(
        a["title"] == title for a in r))


def missing_methods(dump, work, interfaces, loader):
    root = os.path.join(work, "target")
    os.makedirs(root, exist_ok=True)
    lines = ["<?php", "namespace Oracle\\Target;", "",
             "use Symfony\\Component\\HttpFoundation as Http;", ""]
    for n, iface in enumerate(interfaces):
        lines.append("class OneLine%d implements \\%s {}" % (n, iface))
        lines.append("")
        lines.append("class TwoLines%d implements \\%s" % (n, iface))
        lines.append("{")
        lines.append("}")
        lines.append("")
    text = "\n".join(lines)
    path = os.path.join(root, "classes.php")
    with open(path, "w") as f:
        f.write(text)
    ranges = class_ranges(text, r"^class (\w+)")
    answers = dump_actions(dump, work, path, ranges, "refactor")
    changed, offered = apply_titled(text, answers, "Implement Missing Methods")
    if changed is None:
        print("FAIL: overlapping stub edits")
        return False
    with open(path, "w") as f:
        f.write(changed)
    names = ["Oracle\\Target\\" + re.search(r"^class (\w+)", text.split("\n")[l]).group(1)
             for l, _ in ranges]
    check = loader + r"""
require %s;
$bad = 0;
foreach (explode("\n", trim(stream_get_contents(STDIN))) as $c) {
    $r = new ReflectionClass($c);
    if ($r->isAbstract()) { echo "abstract: $c\n"; $bad++; }
}
exit($bad ? 1 : 0);
""" % json.dumps(path)
    run = subprocess.run(["php", "-d", "error_reporting=E_ALL", "-d", "display_errors=stderr",
                          "-r", check], input="\n".join(names), capture_output=True, text=True,
                         env=ENV, check=False)
    deprecations = run.stderr.count("Deprecated:")
    if run.returncode != 0 or "Fatal error" in run.stderr + run.stdout:
        print("FAIL: the implemented classes do not load\n%s%s" %
              (run.stdout[-3000:], run.stderr[-3000:]))
        return False
    print("missing methods: %d interfaces, %d classes, %d actions applied, PHP loads all "
          "(%d deprecation notices)" % (len(interfaces), len(names), offered, deprecations))
    return True


ACCESSOR_CLASS = r"""<?php
namespace Oracle\Accessors;

use ArrayObject as Bag;

class Holder
{
    private int $count;
    private ?string $label = null;
    private bool $active = false;
    private array $items = [];
    private float $ratio;
    private int|string $key;
    private ?\DateTimeImmutable $when = null;
    private Bag $bag;
    private iterable $rows;
    private mixed $anything;
    protected $untyped;
    public string $open = '';
    private static int $shared = 0;
}
"""

ACCESSOR_VALUES = r"""
$values = ['count' => 42, 'label' => 'x', 'active' => true, 'items' => [1, 2],
    'ratio' => 0.5, 'key' => 'k', 'when' => new DateTimeImmutable('@0'),
    'bag' => new ArrayObject([3]), 'rows' => [4], 'anything' => null, 'untyped' => 7,
    'open' => 'o'];
"""


def accessors(dump, work):
    root = os.path.join(work, "accessors")
    os.makedirs(root, exist_ok=True)
    path = os.path.join(root, "holder.php")
    with open(path, "w") as f:
        f.write(ACCESSOR_CLASS)
    ranges = class_ranges(ACCESSOR_CLASS, r"^class (\w+)")
    answers = dump_actions(dump, root, path, ranges, "refactor")
    changed, offered = apply_titled(ACCESSOR_CLASS, answers, "Generate all getters and setters")
    if changed is None or offered != 1:
        print("FAIL: no \"Generate all getters and setters\" on Holder")
        return False
    with open(path, "w") as f:
        f.write(changed)
    check = ("require %s;" % json.dumps(path)) + ACCESSOR_VALUES + r"""
$o = new Oracle\Accessors\Holder();
$r = new ReflectionClass($o);
$seen = 0;
foreach ($values as $p => $v) {
    $studly = ucfirst($p);
    $set = 'set' . $studly;
    $get = method_exists($o, 'get' . $studly) ? 'get' . $studly : 'is' . $studly;
    if (!method_exists($o, $set) || !method_exists($o, $get)) {
        echo "missing accessor of $p\n"; exit(1);
    }
    $o->$set($v);
    if ($o->$get() !== $v) { echo "$get does not give what $set set\n"; exit(1); }
    $seen++;
}
if (method_exists($o, 'setShared')) { echo "accessor of a static property\n"; exit(1); }
echo $seen, "\n";
"""
    run = php(check)
    if run.returncode != 0 or "Fatal error" in run.stdout + run.stderr:
        print("FAIL: generated accessors\n%s%s\n%s" % (run.stdout, run.stderr, changed))
        return False
    print("accessors: %s properties set and read back through the generated methods" %
          run.stdout.strip())
    return True


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    dump = sys.argv[1]
    symfony = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/php/Symfony"
    if shutil.which("php") is None:
        print("skipped: no php")
        return 77
    names = php("foreach (get_declared_interfaces() as $i) "
                "if ((new ReflectionClass($i))->isInternal()) echo $i, \"\\n\";").stdout.split()
    loader = ""
    if os.path.isdir(os.path.join(symfony, "Component")):
        names += symfony_interfaces(symfony)
        loader = autoloader(symfony)
    interfaces = implementable(names, loader)
    work = tempfile.mkdtemp(prefix="generated-code-oracle-")
    try:
        # The project: Symfony and the PSR interfaces it extends.
        for folder in (symfony, os.path.join(os.path.dirname(symfony), "Psr")):
            if os.path.isdir(folder):
                os.symlink(folder, os.path.join(work, os.path.basename(folder)))
        ok = missing_methods(dump, work, interfaces, loader)
        ok = accessors(dump, work) and ok
        return 0 if ok else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
