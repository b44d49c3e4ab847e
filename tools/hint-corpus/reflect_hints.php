<?php
// Prints, for each PHP file named on standard input (one path a line), the
// parameter and return types of every method declared in it as PHP's own
// Reflection reports them: one JSON object per line,
// {"file":F,"methods":[{"start":L,"end":L,"types":[T,...]}]}.
// Classes load through a class-name-to-path autoloader over the roots given
// as arguments; a class that cannot be loaded is reported under "skipped".

$roots = array_slice($argv, 1);
spl_autoload_register(function (string $class) use ($roots) {
    $rel = str_replace('\\', '/', $class) . '.php';
    foreach ($roots as $root) {
        if (is_file("$root/$rel")) {
            require_once "$root/$rel";
            return;
        }
    }
});
foreach (['/usr/share/php/Symfony/Component', '/usr/share/php/Illuminate'] as $dir) {
    foreach (glob("$dir/*/autoload.php") ?: [] as $autoload) {
        try { require_once $autoload; } catch (Throwable $e) {}
    }
}

function class_names(string $file): array {
    try {
        $root = ast\parse_file($file, 90);
    } catch (Throwable $e) {
        return [];
    }
    $names = [];
    $ns = '';
    $walk = function ($stmts) use (&$walk, &$names, &$ns) {
        foreach ($stmts->children as $s) {
            if (!$s instanceof ast\Node) continue;
            if ($s->kind === ast\AST_NAMESPACE) {
                $ns = $s->children['name'] ?? '';
                if ($s->children['stmts'] !== null) $walk($s->children['stmts']);
            } elseif ($s->kind === ast\AST_CLASS && !($s->flags & ast\flags\CLASS_ANONYMOUS)) {
                $names[] = ($ns === '' ? '' : "$ns\\") . $s->children['name'];
            }
        }
    };
    $walk($root);
    return $names;
}

function type_text(?ReflectionType $t, ReflectionClass $class): ?string {
    if ($t === null) return null;
    $text = (string)$t;
    return $text;
}

while (($file = fgets(STDIN)) !== false) {
    $file = trim($file);
    if ($file === '') continue;
    $methods = [];
    $skipped = 0;
    foreach (class_names($file) as $name) {
        try {
            if (!class_exists($name) && !interface_exists($name) && !trait_exists($name) &&
                !enum_exists($name)) {
                $skipped++;
                continue;
            }
            $class = new ReflectionClass($name);
        } catch (Throwable $e) {
            $skipped++;
            continue;
        }
        if (realpath((string)$class->getFileName()) !== realpath($file)) continue;
        foreach ($class->getMethods() as $m) {
            if ($m->getDeclaringClass()->getName() !== $class->getName()) continue;
            if (realpath((string)$m->getFileName()) !== realpath($file)) continue;
            $types = [];
            foreach ($m->getParameters() as $p) {
                if ($p->hasType()) $types[] = type_text($p->getType(), $class);
            }
            if ($m->hasReturnType()) $types[] = type_text($m->getReturnType(), $class);
            elseif ($m->hasTentativeReturnType()) $types[] = type_text($m->getTentativeReturnType(), $class);
            $methods[] = ['start' => $m->getStartLine(), 'end' => $m->getEndLine(),
                          'class' => $class->getName(), 'name' => $m->getName(),
                          'types' => $types];
        }
    }
    echo json_encode(['file' => $file, 'methods' => $methods, 'skipped' => $skipped]), "\n";
}
