<?php
// Prints one `phpq-dump lookup` query a line for every `$this->name`,
// `self::`, `static::`, `parent::` and `Name::` member use in the given
// files, each with the class-like that PHP itself says declares the member:
// Reflection names the class, and for a member that a trait brings, the
// trait is found by the method's file and lines or, for a property, by the
// trait's own declarations as php-ast reads them.
//
// Usage: php member_at_reflection.php ROOT FILE... > queries.jsonl
// ROOT is the folder the classes autoload from (namespace path = folder
// path) and the folder the lookup indexes; FILE paths are printed relative
// to it.

declare(strict_types=1);

const AST_VERSION = 90;

if ($argc < 3) {
    fwrite(STDERR, "usage: member_at_reflection.php ROOT FILE...\n");
    exit(2);
}
$root = rtrim($argv[1], '/');

// Debian's packages bring an autoloader each; a class none of them knows is
// looked for at its namespace path.
set_include_path($root . PATH_SEPARATOR . get_include_path());
foreach (glob($root . '/{,*/,*/*/,*/*/*/}autoload.php', GLOB_BRACE) as $autoload) {
    include_once $autoload;
}
spl_autoload_register(function (string $class) use ($root): void {
    $file = $root . '/' . str_replace('\\', '/', $class) . '.php';
    if (is_file($file)) {
        require_once $file;
    }
});

/** Loads a class-like, or answers why it cannot be loaded. */
function reflect(string $name, ?string &$why): ?ReflectionClass
{
    try {
        if (!class_exists($name) && !interface_exists($name) && !trait_exists($name)
            && !enum_exists($name)) {
            $why = 'not loadable';
            return null;
        }
        return new ReflectionClass($name);
    } catch (Throwable $e) {
        $why = 'not loadable';
        return null;
    }
}

/** Every trait a class-like uses, its traits' traits included. */
function allTraits(ReflectionClass $class): array
{
    $out = [];
    foreach ($class->getTraits() as $trait) {
        $out[] = $trait;
        foreach (allTraits($trait) as $inner) {
            $out[] = $inner;
        }
    }
    return $out;
}

/** Whether a class-like's own declaration (php-ast) declares a property. */
function declaresProperty(ReflectionClass $class, string $property): bool
{
    static $memo = [];
    $key = $class->getName();
    if (!isset($memo[$key])) {
        $memo[$key] = [];
        $file = $class->getFileName();
        if ($file !== false) {
            try {
                $tree = ast\parse_file($file, AST_VERSION);
                collectProperties($tree, $class->getShortName(), $class->getStartLine(), $memo[$key]);
            } catch (Throwable $e) {
            }
        }
    }
    return isset($memo[$key][$property]);
}

function collectProperties($node, string $short, int $line, array &$names): void
{
    if (!$node instanceof ast\Node) {
        return;
    }
    if ($node->kind === ast\AST_CLASS) {
        if (($node->children['name'] ?? null) === $short && $node->lineno === $line) {
            addClassProperties($node->children['stmts'], $names);
        }
        return;
    }
    foreach ($node->children as $child) {
        collectProperties($child, $short, $line, $names);
    }
}

function addClassProperties($stmts, array &$names): void
{
    if (!$stmts instanceof ast\Node) {
        return;
    }
    foreach ($stmts->children as $stmt) {
        if (!$stmt instanceof ast\Node) {
            continue;
        }
        if ($stmt->kind === ast\AST_PROP_GROUP) {
            foreach ($stmt->children['props']->children as $elem) {
                $names[$elem->children['name']] = true;
            }
        } elseif ($stmt->kind === ast\AST_METHOD
            && strtolower($stmt->children['name']) === '__construct') {
            foreach ($stmt->children['params']->children as $param) {
                $promoted = ast\flags\MODIFIER_PUBLIC | ast\flags\MODIFIER_PROTECTED
                    | ast\flags\MODIFIER_PRIVATE | ast\flags\MODIFIER_READONLY;
                if (($param->flags & $promoted) !== 0) {
                    $names[$param->children['name']] = true;
                }
            }
        }
    }
}

/**
 * The class-like that declares a member PHP finds from a class, or '' when
 * there is none (a magic member).
 */
function declaringClass(ReflectionClass $class, string $kind, string $name): string
{
    try {
        if ($kind === 'method') {
            if (!$class->hasMethod($name)) {
                return '';
            }
            $method = $class->getMethod($name);
            $owner = $method->getDeclaringClass();
            if ($method->getFileName() === $owner->getFileName()
                && $method->getStartLine() >= $owner->getStartLine()
                && $method->getEndLine() <= $owner->getEndLine()) {
                return $owner->getName();
            }
            foreach (allTraits($owner) as $trait) {
                if ($method->getFileName() === $trait->getFileName()
                    && $method->getStartLine() >= $trait->getStartLine()
                    && $method->getEndLine() <= $trait->getEndLine()) {
                    return $trait->getName();
                }
            }
            return $owner->getName();
        }
        if ($kind === 'property') {
            if (!$class->hasProperty($name)) {
                return '';
            }
            $owner = $class->getProperty($name)->getDeclaringClass();
            if (declaresProperty($owner, $name)) {
                return $owner->getName();
            }
            foreach (allTraits($owner) as $trait) {
                if (declaresProperty($trait, $name)) {
                    return $trait->getName();
                }
            }
            return $owner->getName();
        }
        $constant = $class->getReflectionConstant($name);
        return $constant === false ? '' : $constant->getDeclaringClass()->getName();
    } catch (Throwable $e) {
        return '';
    }
}

/** The name a `Name::` names, from the file's namespace and imports. */
function resolveName(string $name, string $namespace, array $uses): string
{
    if ($name[0] === '\\') {
        return substr($name, 1);
    }
    $parts = explode('\\', $name, 2);
    $first = strtolower($parts[0]);
    if (isset($uses[$first])) {
        return $uses[$first] . (isset($parts[1]) ? '\\' . $parts[1] : '');
    }
    return $namespace === '' ? $name : $namespace . '\\' . $name;
}

function nextToken(array $tokens, int $i): int
{
    $n = count($tokens);
    for ($i++; $i < $n; $i++) {
        $t = $tokens[$i];
        if (is_array($t) && in_array($t[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true)) {
            continue;
        }
        return $i;
    }
    return $n;
}

function isToken($t, $id): bool
{
    return is_array($t) ? $t[0] === $id : $t === $id;
}

$counts = ['files' => 0, 'uses' => 0];
for ($f = 2; $f < $argc; $f++) {
    $path = $argv[$f];
    $text = file_get_contents($path);
    if ($text === false) {
        continue;
    }
    $counts['files']++;
    $relative = str_starts_with($path, $root . '/') ? substr($path, strlen($root) + 1) : $path;
    $tokens = token_get_all($text);
    $offsets = [];
    $at = 0;
    foreach ($tokens as $k => $t) {
        $offsets[$k] = $at;
        $at += strlen(is_array($t) ? $t[1] : $t);
    }
    $namespace = '';
    $uses = [];
    $depth = 0;
    $classes = []; // [name, kind, body depth]
    $pending = null;
    $n = count($tokens);
    for ($i = 0; $i < $n; $i++) {
        $t = $tokens[$i];
        if ($t === '{' || isToken($t, T_CURLY_OPEN) || isToken($t, T_DOLLAR_OPEN_CURLY_BRACES)) {
            $depth++;
            if ($pending !== null && $t === '{') {
                $classes[] = [$pending[0], $pending[1], $depth];
                $pending = null;
            }
            continue;
        }
        if ($t === '}') {
            if ($classes && end($classes)[2] === $depth) {
                array_pop($classes);
            }
            $depth--;
            continue;
        }
        if (!is_array($t)) {
            continue;
        }
        if ($t[0] === T_NAMESPACE) {
            $j = nextToken($tokens, $i);
            $namespace = '';
            if ($j < $n && (isToken($tokens[$j], T_NAME_QUALIFIED) || isToken($tokens[$j], T_STRING))) {
                $namespace = $tokens[$j][1];
            }
            $uses = [];
            continue;
        }
        if ($t[0] === T_USE && !$classes && $depth <= 1) {
            // Imports of classes only: `use function` and `use const` are skipped.
            $j = nextToken($tokens, $i);
            if ($j < $n && (isToken($tokens[$j], T_FUNCTION) || isToken($tokens[$j], T_CONST))) {
                continue;
            }
            while ($j < $n && $tokens[$j] !== ';') {
                $tk = $tokens[$j];
                if (isToken($tk, T_NAME_QUALIFIED) || isToken($tk, T_STRING)
                    || isToken($tk, T_NAME_FULLY_QUALIFIED)) {
                    $full = ltrim($tk[1], '\\');
                    $alias = substr($full, (int)strrpos('\\' . $full, '\\'));
                    $k = nextToken($tokens, $j);
                    if ($k < $n && isToken($tokens[$k], T_AS)) {
                        $k = nextToken($tokens, $k);
                        $alias = $tokens[$k][1];
                        $j = $k;
                    }
                    $uses[strtolower($alias)] = $full;
                } elseif ($tk === '{') {
                    break; // group imports are rare here; their names resolve as unknown
                }
                $j = nextToken($tokens, $j);
            }
            continue;
        }
        if (in_array($t[0], [T_CLASS, T_INTERFACE, T_TRAIT, T_ENUM], true)) {
            $prev = $i - 1;
            while ($prev >= 0 && isToken($tokens[$prev], T_WHITESPACE)) {
                $prev--;
            }
            if ($prev >= 0 && isToken($tokens[$prev], T_DOUBLE_COLON)) {
                continue;
            }
            if ($prev >= 0 && isToken($tokens[$prev], T_NEW)) {
                $pending = ['', 'anonymous'];
                continue;
            }
            $j = nextToken($tokens, $i);
            if ($j < $n && isToken($tokens[$j], T_STRING)) {
                $kinds = [T_CLASS => 'class', T_INTERFACE => 'interface', T_TRAIT => 'trait', T_ENUM => 'enum'];
                $pending = [($namespace === '' ? '' : $namespace . '\\') . $tokens[$j][1], $kinds[$t[0]]];
            }
            continue;
        }
        if (!$classes) {
            continue;
        }
        [$enclosing, $enclosingKind] = end($classes);
        $query = null;
        if ($t[0] === T_VARIABLE && $t[1] === '$this') {
            $j = nextToken($tokens, $i);
            if ($j >= $n || !isToken($tokens[$j], T_OBJECT_OPERATOR)) {
                continue;
            }
            $m = $j + 1;
            if ($m >= $n || !isToken($tokens[$m], T_STRING)) {
                continue;
            }
            $after = nextToken($tokens, $m);
            $kind = $after < $n && $tokens[$after] === '(' ? 'method' : 'property';
            $query = ['form' => '$this->', 'class' => $enclosing, 'kind' => $kind,
                'name' => $tokens[$m][1], 'at' => $m];
        } elseif (in_array($t[0], [T_STRING, T_STATIC, T_NAME_QUALIFIED, T_NAME_FULLY_QUALIFIED], true)) {
            $j = $i + 1;
            if ($j >= $n || !isToken($tokens[$j], T_DOUBLE_COLON)) {
                continue;
            }
            $m = $j + 1;
            if ($m >= $n || !(isToken($tokens[$m], T_STRING) || isToken($tokens[$m], T_VARIABLE))) {
                continue;
            }
            $word = strtolower($t[1]);
            if ($word === 'self' || $word === 'static') {
                $form = $word . '::';
                $class = $enclosing;
            } elseif ($word === 'parent') {
                $form = 'parent::';
                $why = null;
                $child = reflect($enclosing, $why);
                $parent = $child ? $child->getParentClass() : false;
                if ($parent === false) {
                    continue;
                }
                $class = $parent->getName();
            } else {
                $form = 'Name::';
                $class = resolveName($t[1], $namespace, $uses);
            }
            $name = $tokens[$m][1];
            if (isToken($tokens[$m], T_VARIABLE)) {
                $kind = 'property';
                $name = substr($name, 1);
            } else {
                $after = nextToken($tokens, $m);
                $kind = $after < $n && $tokens[$after] === '(' ? 'method' : 'constant';
            }
            $query = ['form' => $form, 'class' => $class, 'kind' => $kind, 'name' => $name, 'at' => $m];
        }
        if ($query === null) {
            continue;
        }
        $why = null;
        $expect = null;
        if ($enclosingKind === 'anonymous' && $query['form'] !== 'Name::') {
            $why = 'inside an anonymous class';
        } elseif ($enclosingKind === 'trait' && $query['form'] !== 'Name::') {
            $why = 'inside a trait';
        } else {
            $reflected = reflect($query['class'], $why);
            if ($reflected) {
                $expect = declaringClass($reflected, $query['kind'], $query['name']);
            }
        }
        $counts['uses']++;
        echo json_encode([
            'op' => 'member_at',
            'file' => $relative,
            'offset' => $offsets[$query['at']],
            'form' => $query['form'],
            'kind' => $query['kind'],
            'class' => $query['class'],
            'expect' => $expect,
            'skip' => $why,
        ], JSON_UNESCAPED_SLASHES), "\n";
    }
}
fwrite(STDERR, "files {$counts['files']}, uses {$counts['uses']}\n");
