<?php
// Prints one `phpq-dump lookups` text query a line for every public method
// of the class-likes declared in the given files, and every function they
// declare, that PHP can load, each with what Reflection says of its
// parameters: names in order, by-reference and variadic marks, and the
// declared types as sets of lower-cased names.
//
// Usage: php declaration_reflection.php ROOT FILE... > queries.jsonl

declare(strict_types=1);

if ($argc < 3) {
    fwrite(STDERR, "usage: declaration_reflection.php ROOT FILE...\n");
    exit(2);
}
$root = rtrim($argv[1], '/');

// Debian's packages bring an autoloader each; a class none of them knows is
// looked for at its namespace path.
set_include_path($root . PATH_SEPARATOR . get_include_path());
foreach (glob($root . '/{,*/,*/*/,*/*/*/}autoload.php', GLOB_BRACE) as $autoload) {
    try {
        include_once $autoload;
    } catch (Throwable $e) {
    }
}
spl_autoload_register(function (string $class) use ($root): void {
    $file = $root . '/' . str_replace('\\', '/', $class) . '.php';
    if (is_file($file)) {
        require_once $file;
    }
});

/** The class-like and function names a file declares, by its tokens. */
function declaredNames(string $file): array
{
    $classes = [];
    $functions = [];
    $tokens = @token_get_all((string) file_get_contents($file));
    $namespace = '';
    $depth = 0;
    $classDepth = [];
    $n = count($tokens);
    for ($i = 0; $i < $n; $i++) {
        $t = $tokens[$i];
        if (!is_array($t)) {
            if ($t === '{') {
                $depth++;
            } elseif ($t === '}') {
                $depth--;
            }
            continue;
        }
        if ($t[0] === T_CURLY_OPEN || $t[0] === T_DOLLAR_OPEN_CURLY_BRACES) {
            $depth++;
            continue;
        }
        if ($t[0] === T_NAMESPACE) {
            $name = '';
            for ($j = $i + 1; $j < $n && $tokens[$j] !== ';' && $tokens[$j] !== '{'; $j++) {
                if (is_array($tokens[$j]) && in_array($tokens[$j][0], [T_STRING, T_NAME_QUALIFIED], true)) {
                    $name .= $tokens[$j][1];
                }
            }
            $namespace = $name;
            continue;
        }
        $prev = null;
        for ($j = $i - 1; $j >= 0; $j--) {
            if (!is_array($tokens[$j]) || !in_array($tokens[$j][0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true)) {
                $prev = $tokens[$j];
                break;
            }
        }
        $isNew = is_array($prev) && ($prev[0] === T_NEW || $prev[0] === T_DOUBLE_COLON);
        if (in_array($t[0], [T_CLASS, T_INTERFACE, T_TRAIT, T_ENUM], true) && !$isNew) {
            for ($j = $i + 1; $j < $n; $j++) {
                if (is_array($tokens[$j]) && $tokens[$j][0] === T_STRING) {
                    $classes[] = ltrim($namespace . '\\' . $tokens[$j][1], '\\');
                    break;
                }
                if (!is_array($tokens[$j]) || $tokens[$j][0] !== T_WHITESPACE) {
                    break;
                }
            }
            continue;
        }
        if ($t[0] === T_FUNCTION && $depth === ($namespace !== '' && $depth > 0 ? 1 : 0)) {
            for ($j = $i + 1; $j < $n; $j++) {
                if (is_array($tokens[$j]) && $tokens[$j][0] === T_STRING) {
                    $functions[] = ltrim($namespace . '\\' . $tokens[$j][1], '\\');
                    break;
                }
                if (!is_array($tokens[$j]) || !in_array($tokens[$j][0], [T_WHITESPACE], true)) {
                    break;
                }
            }
        }
    }
    return [$classes, $functions];
}

/** A declared type as a set of lower-cased names; null for none. */
function typeSet(?ReflectionType $type): ?array
{
    if ($type === null) {
        return null;
    }
    $names = [];
    $add = function (ReflectionType $t) use (&$names, &$add): void {
        if ($t instanceof ReflectionUnionType) {
            foreach ($t->getTypes() as $inner) {
                $add($inner);
            }
        } elseif ($t instanceof ReflectionIntersectionType) {
            $parts = array_map(fn ($p) => strtolower(ltrim($p->getName(), '\\')), $t->getTypes());
            sort($parts);
            $names[] = implode('&', $parts);
        } else {
            $names[] = strtolower(ltrim($t->getName(), '\\'));
            if ($t->allowsNull() && $t->getName() !== 'null' && $t->getName() !== 'mixed') {
                $names[] = 'null';
            }
        }
    };
    $add($type);
    $names = array_values(array_unique($names));
    sort($names);
    return $names;
}

function params(ReflectionFunctionAbstract $f): array
{
    $out = [];
    foreach ($f->getParameters() as $p) {
        $out[] = [
            'name' => $p->getName(),
            'by_ref' => $p->isPassedByReference(),
            'variadic' => $p->isVariadic(),
            'type' => typeSet($p->getType()),
        ];
    }
    return $out;
}

$seen = [];
$skipped = 0;
for ($a = 2; $a < $argc; $a++) {
    $file = realpath($argv[$a]);
    if ($file === false) {
        continue;
    }
    [$classes, $functions] = declaredNames($file);
    foreach ($classes as $name) {
        try {
            if (!class_exists($name) && !interface_exists($name) && !trait_exists($name)
                && !enum_exists($name)) {
                $skipped++;
                continue;
            }
            $class = new ReflectionClass($name);
        } catch (Throwable $e) {
            $skipped++;
            continue;
        }
        if ($class->getFileName() !== $file) {
            continue;
        }
        foreach ($class->getMethods(ReflectionMethod::IS_PUBLIC) as $m) {
            // Only the class-like's own methods, not those its traits bring.
            if ($m->getDeclaringClass()->getName() !== $class->getName()
                || $m->getFileName() !== $file
                || $m->getStartLine() < $class->getStartLine()
                || $m->getEndLine() > $class->getEndLine()) {
                continue;
            }
            $key = $class->getName() . '::' . $m->getName();
            if (isset($seen[strtolower($key)])) {
                continue;
            }
            $seen[strtolower($key)] = true;
            echo json_encode(['op' => 'text', 'name' => $key, 'params' => params($m)],
                JSON_UNESCAPED_SLASHES), "\n";
        }
    }
    foreach ($functions as $name) {
        try {
            if (!function_exists($name)) {
                require_once $file;
            }
            if (!function_exists($name)) {
                $skipped++;
                continue;
            }
            $f = new ReflectionFunction($name);
        } catch (Throwable $e) {
            $skipped++;
            continue;
        }
        if ($f->getFileName() !== $file || isset($seen[strtolower($name)])) {
            continue;
        }
        $seen[strtolower($name)] = true;
        echo json_encode(['op' => 'text', 'name' => $name, 'params' => params($f)],
            JSON_UNESCAPED_SLASHES), "\n";
    }
}
fwrite(STDERR, "declaration_reflection: $skipped names not loadable\n");
