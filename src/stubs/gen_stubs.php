<?php
// Writes the built-in stubs of the PHP that runs this script: one file per
// extension, OUT/<ext>/<ext>.php, declaring from Reflection every internal
// function, class-like and constant, and OUT/stubs.digest, the SHA-256 of
// all of them. The files are read by the language server and never run
// (they redeclare the built-ins). Files are rewritten only when their text
// changes, so a build that finds the same PHP leaves them untouched.
//
// Usage: php gen_stubs.php OUT

const DIGEST_FILE = 'stubs.digest';

if ($argc !== 2 || $argv[1] === '') {
    fwrite(STDERR, "usage: php gen_stubs.php OUT\n");
    exit(2);
}
$out = rtrim($argv[1], '/');

// The directory name of an extension: "Zend OPcache" gives zend_opcache.
function extDir(string $name): string
{
    $dir = preg_replace('/[^a-z0-9_]+/', '_', strtolower($name));
    return $dir === '' ? 'core' : $dir;
}

function extOf(?string $name): string
{
    return extDir($name === null || $name === '' ? 'Core' : $name);
}

// A PHP literal of a constant value.
function literal(mixed $v): string
{
    if ($v === null) return 'null';
    if ($v === true) return 'true';
    if ($v === false) return 'false';
    if (is_int($v)) return $v === PHP_INT_MIN ? '-' . PHP_INT_MAX . ' - 1' : (string)$v;
    if (is_float($v)) {
        if (is_nan($v)) return 'NAN';
        if (is_infinite($v)) return $v > 0 ? 'INF' : '-INF';
        return var_export($v, true);
    }
    if (is_string($v)) return stringLiteral($v);
    if (is_array($v)) {
        $items = [];
        $list = array_is_list($v);
        foreach ($v as $k => $item) {
            $items[] = ($list ? '' : literal($k) . ' => ') . literal($item);
        }
        return '[' . implode(', ', $items) . ']';
    }
    if ($v instanceof UnitEnum) return '\\' . get_class($v) . '::' . $v->name;
    if (is_resource($v)) return 'null';
    return 'null';
}

// Printable text single-quoted; anything else double-quoted with escapes,
// so no control byte reaches a stub file.
function stringLiteral(string $s): string
{
    if (preg_match('/^[\x20-\x7e]*\z/', $s)) {
        return "'" . strtr($s, ['\\' => '\\\\', "'" => "\\'"]) . "'";
    }
    $named = ["\n" => '\n', "\r" => '\r', "\t" => '\t', "\v" => '\v', "\f" => '\f',
              "\e" => '\e', '\\' => '\\\\', '$' => '\$', '"' => '\"'];
    $text = '';
    for ($i = 0, $n = strlen($s); $i < $n; $i++) {
        $c = $s[$i];
        $o = ord($c);
        if (isset($named[$c])) {
            $text .= $named[$c];
        } elseif ($o < 0x20 || $o > 0x7e) {
            $text .= sprintf('\x%02x', $o);
        } else {
            $text .= $c;
        }
    }
    return '"' . $text . '"';
}

// A type with class names fully qualified.
function typeText(?ReflectionType $t): string
{
    if ($t === null) return '';
    if ($t instanceof ReflectionUnionType) {
        $parts = [];
        foreach ($t->getTypes() as $p) {
            $parts[] = $p instanceof ReflectionIntersectionType ? '(' . typeText($p) . ')' : typeText($p);
        }
        return implode('|', $parts);
    }
    if ($t instanceof ReflectionIntersectionType) {
        return implode('&', array_map('typeText', $t->getTypes()));
    }
    $name = $t->getName();
    $lower = strtolower($name);
    $text = ($t->isBuiltin() || in_array($lower, ['self', 'static', 'parent'], true)) ? $name : '\\' . $name;
    if ($t->allowsNull() && !in_array($lower, ['null', 'mixed'], true)) $text = '?' . $text;
    return $text;
}

// The default as the parameter's string form prints it, with class names
// before "::" fully qualified; null when it has none.
function defaultText(ReflectionParameter $p): ?string
{
    if (!$p->isOptional() || $p->isVariadic()) return null;
    if (!preg_match('/ = (.*) \]$/s', (string)$p, $m)) return null;
    $text = $m[1];
    if ($text === '<default>' || $text === '') return null;
    // Quoted strings are matched first and kept as they are.
    $pattern = '/\'(?:[^\'\\\\]|\\\\.)*\'|"(?:[^"\\\\]|\\\\.)*"|(?<![\\\\\w$])([A-Za-z_][\w\\\\]*)(?=::)/s';
    return preg_replace_callback($pattern, function ($m) {
        if (!isset($m[1]) || $m[1] === '') return $m[0];
        return in_array(strtolower($m[1]), ['self', 'static', 'parent'], true) ? $m[1] : '\\' . $m[1];
    }, $text);
}

// Attribute lines of a function or method.
function callableAttributes(ReflectionFunctionAbstract $f, string $indent): string
{
    $text = '';
    if ($f->isDeprecated()) $text .= $indent . "#[\\Deprecated]\n";
    if ($f->hasTentativeReturnType()) $text .= $indent . "#[\\TentativeType]\n";
    return $text;
}

// The type tests: where one holds, its argument has the type.
const TYPE_TESTS = [
    'is_int' => 'int', 'is_integer' => 'int', 'is_long' => 'int',
    'is_float' => 'float', 'is_double' => 'float',
    'is_string' => 'string', 'is_bool' => 'bool', 'is_array' => 'array',
    'is_object' => 'object', 'is_null' => 'null', 'is_callable' => 'callable',
    'is_iterable' => 'iterable', 'is_numeric' => 'int|float|numeric-string',
    'is_scalar' => 'int|float|string|bool', 'is_resource' => 'resource',
];

// The doc comment, parameter list and return type of a function or method.
function signature(ReflectionFunctionAbstract $f, string $indent): array
{
    $params = [];
    $docs = [];
    $tested = $f instanceof ReflectionFunction && !$f->inNamespace()
        ? (TYPE_TESTS[strtolower($f->getName())] ?? null) : null;
    if ($tested !== null && $f->getNumberOfParameters() > 0) {
        $docs[] = $indent . ' * @psalm-assert-if-true ' . $tested . ' $' . $f->getParameters()[0]->getName();
    }
    foreach ($f->getParameters() as $p) {
        $type = typeText($p->getType());
        $text = ($type === '' ? '' : $type . ' ') . ($p->isPassedByReference() ? '&' : '')
            . ($p->isVariadic() ? '...' : '') . '$' . $p->getName();
        $default = defaultText($p);
        if ($default !== null) {
            $text .= ' = ' . $default;
        } elseif ($p->isOptional() && !$p->isVariadic()) {
            $docs[] = $indent . ' * @param ' . ($type === '' ? 'mixed' : $type) . ' $' . $p->getName()
                . ' [optional]';
        }
        $params[] = $text;
    }
    $return = $f->hasTentativeReturnType() ? $f->getTentativeReturnType() : $f->getReturnType();
    $returnText = typeText($return);
    $doc = $docs ? $indent . "/**\n" . implode("\n", $docs) . "\n" . $indent . " */\n" : '';
    return [$doc, implode(', ', $params), $returnText === '' ? '' : ': ' . $returnText];
}

function functionDecl(ReflectionFunction $f): string
{
    [$doc, $params, $ret] = signature($f, '');
    return $doc . callableAttributes($f, '') . 'function ' . ($f->returnsReference() ? '&' : '')
        . $f->getShortName() . '(' . $params . ')' . $ret . " {}\n";
}

function methodDecl(ReflectionMethod $m, bool $inInterface): string
{
    [$doc, $params, $ret] = signature($m, '    ');
    $mods = [];
    if ($m->isAbstract() && !$inInterface) $mods[] = 'abstract';
    if ($m->isFinal()) $mods[] = 'final';
    $mods[] = $m->isPrivate() ? 'private' : ($m->isProtected() ? 'protected' : 'public');
    if ($m->isStatic()) $mods[] = 'static';
    $body = ($m->isAbstract() || $inInterface) ? ';' : ' {}';
    return $doc . callableAttributes($m, '    ') . '    ' . implode(' ', $mods) . ' function '
        . ($m->returnsReference() ? '&' : '') . $m->getName() . '(' . $params . ')' . $ret . $body . "\n";
}

function visibility(ReflectionClassConstant|ReflectionProperty $r): string
{
    return $r->isPrivate() ? 'private' : ($r->isProtected() ? 'protected' : 'public');
}

// Names of `names` that no other entry of `names`, nor `inherited`, covers.
function ownInterfaces(array $names, array $inherited): array
{
    $own = [];
    foreach ($names as $name) {
        if (in_array($name, $inherited, true)) continue;
        foreach ($names as $other) {
            if ($other !== $name && in_array($name, (new ReflectionClass($other))->getInterfaceNames(), true)) {
                continue 2;
            }
        }
        $own[] = $name;
    }
    sort($own);
    return $own;
}

function classDecl(ReflectionClass $c): string
{
    $name = $c->getName();
    $isInterface = $c->isInterface();
    $isEnum = $c->isEnum();
    $text = '';
    if (method_exists($c, 'getAttributes') && $c->getAttributes('AllowDynamicProperties')) {
        $text .= "#[\\AllowDynamicProperties]\n";
    }
    $parent = $c->getParentClass();
    $inherited = $parent ? $parent->getInterfaceNames() : [];
    if ($isEnum) $inherited = array_merge($inherited, ['UnitEnum', 'BackedEnum']);
    $interfaces = array_map(fn($n) => '\\' . $n, ownInterfaces($c->getInterfaceNames(), $inherited));
    if ($isInterface) {
        $text .= 'interface ' . $c->getShortName();
        if ($interfaces) $text .= ' extends ' . implode(', ', $interfaces);
    } elseif ($c->isTrait()) {
        $text .= 'trait ' . $c->getShortName();
    } elseif ($isEnum) {
        $backing = (new ReflectionEnum($name))->getBackingType();
        $text .= 'enum ' . $c->getShortName() . ($backing ? ': ' . $backing : '');
        if ($interfaces) $text .= ' implements ' . implode(', ', $interfaces);
    } else {
        $mods = [];
        if ($c->isFinal()) $mods[] = 'final';
        if ($c->isAbstract() && !$isInterface) $mods[] = 'abstract';
        if (method_exists($c, 'isReadOnly') && $c->isReadOnly()) $mods[] = 'readonly';
        $text .= ($mods ? implode(' ', $mods) . ' ' : '') . 'class ' . $c->getShortName();
        if ($parent) $text .= ' extends \\' . $parent->getName();
        if ($interfaces) $text .= ' implements ' . implode(', ', $interfaces);
    }
    $text .= "\n{\n";
    $body = [];
    if ($isEnum) {
        foreach ((new ReflectionEnum($name))->getCases() as $case) {
            $value = $case instanceof ReflectionEnumBackedCase ? ' = ' . literal($case->getBackingValue()) : '';
            $body[] = '    case ' . $case->getName() . $value . ";\n";
        }
    }
    foreach ($c->getReflectionConstants() as $k) {
        if ($k->getDeclaringClass()->getName() !== $name) continue;
        if (method_exists($k, 'isEnumCase') && $k->isEnumCase()) continue;
        $mods = [];
        if (method_exists($k, 'isFinal') && $k->isFinal()) $mods[] = 'final';
        $mods[] = visibility($k);
        $type = method_exists($k, 'getType') ? typeText($k->getType()) : '';
        $attr = method_exists($k, 'isDeprecated') && $k->isDeprecated() ? "    #[\\Deprecated]\n" : '';
        $body[] = $attr . '    ' . implode(' ', $mods) . ' const ' . ($type === '' ? '' : $type . ' ')
            . $k->getName() . ' = ' . literal($k->getValue()) . ";\n";
    }
    foreach ($c->getProperties() as $p) {
        if ($p->getDeclaringClass()->getName() !== $name || !$p->isDefault()) continue;
        $mods = [visibility($p)];
        if ($p->isStatic()) $mods[] = 'static';
        if ($p->isReadOnly()) $mods[] = 'readonly';
        $type = typeText($p->getType());
        $default = '';
        if ($p->hasDefaultValue() && !$p->isReadOnly()) {
            $value = $p->getDefaultValue();
            if ($value !== null || $type === '' || $p->getType()->allowsNull()) {
                $default = ' = ' . literal($value);
            }
        }
        $body[] = '    ' . implode(' ', $mods) . ' ' . ($type === '' ? '' : $type . ' ') . '$'
            . $p->getName() . $default . ";\n";
    }
    foreach ($c->getMethods() as $m) {
        if ($m->getDeclaringClass()->getName() !== $name) continue;
        $body[] = methodDecl($m, $isInterface);
    }
    return $text . implode('', $body) . "}\n";
}

function constDecl(string $fqcn, mixed $value): string
{
    $short = substr($fqcn, (int)strrpos('\\' . $fqcn, '\\'));
    if (is_resource($value)) {
        $stream = in_array(strtolower($short), ['stdin', 'stdout', 'stderr'], true)
            ? 'php://' . strtolower($short) : 'php://memory';
        return "/** @var resource */\nconst " . $short . " = \\fopen('" . $stream . "', '"
            . (strtolower($short) === 'stdin' ? 'r' : 'w') . "');\n";
    }
    return 'const ' . $short . ' = ' . literal($value) . ";\n";
}

function namespaceOf(string $fqcn): string
{
    $at = strrpos($fqcn, '\\');
    return $at === false ? '' : substr($fqcn, 0, $at);
}

// Whether `code` (declarations in namespace `ns`) is PHP syntax; a built-in
// whose name the language reserves cannot be declared.
function parses(string $ns, string $code): bool
{
    try {
        token_get_all("<?php\nnamespace " . $ns . " {\n" . $code . "}\n", TOKEN_PARSE);
        return true;
    } catch (ParseError $e) {
        return false;
    }
}

// ext => namespace => list of [sort key, declaration]
$decls = [];
$skipped = 0;
$add = function (string $ext, string $fqcn, string $code) use (&$decls, &$skipped) {
    $ns = namespaceOf($fqcn);
    if (!parses($ns, $code)) {
        fwrite(STDERR, "gen_stubs: cannot declare $fqcn of $ext\n");
        $skipped++;
        return;
    }
    $decls[$ext][$ns][] = [$code];
};

foreach (get_defined_constants(true) as $group => $constants) {
    if ($group === 'user') continue;
    ksort($constants, SORT_STRING);
    foreach ($constants as $name => $value) $add(extDir($group), $name, constDecl($name, $value));
}
$functions = get_defined_functions()['internal'];
sort($functions, SORT_STRING);
foreach ($functions as $name) {
    $f = new ReflectionFunction($name);
    $add(extOf($f->getExtensionName() ?: null), $f->getName(), functionDecl($f));
}
$classes = array_merge(get_declared_classes(), get_declared_interfaces(), get_declared_traits());
sort($classes, SORT_STRING);
foreach ($classes as $name) {
    $c = new ReflectionClass($name);
    if (!$c->isInternal()) continue;
    $add(extOf($c->getExtensionName() ?: null), $c->getName(), classDecl($c));
}

// The superglobals and the script's arguments, as the command line has them.
$globals = [
    'GLOBALS' => 'array<string, mixed>', '_SERVER' => 'array<string, mixed>',
    '_GET' => 'array<string, mixed>', '_POST' => 'array<string, mixed>',
    '_FILES' => 'array<string, array<string, mixed>>', '_COOKIE' => 'array<string, string>',
    '_SESSION' => 'array<string, mixed>', '_REQUEST' => 'array<string, mixed>',
    '_ENV' => 'array<string, string>', 'argv' => 'array<int, string>', 'argc' => 'int',
];
foreach ($globals as $name => $type) {
    $value = $type === 'int' ? '0' : '[]';
    $decls['core'][''][] = ["/** @var $type \$$name */\n\$$name = $value;\n"];
}

$header = "<?php\n// Built-in declarations of PHP " . PHP_VERSION . ", generated by gen_stubs.php\n"
    . "// from Reflection. Read by the language server; never run.\n";
$written = [];
ksort($decls, SORT_STRING);
foreach ($decls as $ext => $namespaces) {
    ksort($namespaces, SORT_STRING);
    $text = $header;
    foreach ($namespaces as $ns => $items) {
        $text .= "\nnamespace" . ($ns === '' ? '' : ' ' . $ns) . " {\n\n";
        $text .= implode("\n", array_map(fn($i) => $i[0], $items));
        $text .= "\n}\n";
    }
    $written["$ext/$ext.php"] = $text;
}

// Files of extensions this PHP no longer has must not linger.
foreach (glob($out . '/*/*.php') ?: [] as $old) {
    $rel = substr($old, strlen($out) + 1);
    if (!isset($written[$rel])) unlink($old);
}
foreach (glob($out . '/*', GLOB_ONLYDIR) ?: [] as $dir) {
    if (count(scandir($dir)) === 2) rmdir($dir);
}

ksort($written, SORT_STRING);
$digest = hash_init('sha256');
foreach ($written as $rel => $text) {
    $path = "$out/$rel";
    if (!is_dir(dirname($path)) && !mkdir(dirname($path), 0755, true)) {
        fwrite(STDERR, "gen_stubs: cannot create " . dirname($path) . "\n");
        exit(1);
    }
    if (!is_file($path) || file_get_contents($path) !== $text) {
        if (file_put_contents($path, $text) !== strlen($text)) {
            fwrite(STDERR, "gen_stubs: cannot write $path\n");
            exit(1);
        }
    }
    hash_update($digest, $rel . "\0" . strlen($text) . "\0" . $text);
}
$stamp = hash_final($digest) . "\n";
$stampPath = "$out/" . DIGEST_FILE;
if (!is_file($stampPath) || file_get_contents($stampPath) !== $stamp) {
    if (file_put_contents($stampPath, $stamp) !== strlen($stamp)) {
        fwrite(STDERR, "gen_stubs: cannot write $stampPath\n");
        exit(1);
    }
}
if ($skipped > 0) fwrite(STDERR, "gen_stubs: $skipped built-ins left out\n");
