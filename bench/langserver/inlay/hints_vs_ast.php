<?php
// The parameter-name hints of langserver beside the callee's parameters as
// PHP's own parser (php-ast) reads them; run by hints_vs_ast.py.
//
//   php hints_vs_ast.php ROOT < HINTS
//
// HINTS: one JSON line per file, {"file":F,"hints":[[OFFSET,LABEL]...]}, the
// byte offsets and labels of the file's parameter-name hints. Every PHP file
// of ROOT is read with php-ast for its functions, classes, their parents,
// traits and methods with their parameters. In each file named, the calls
// php-ast can bind to one callee of ROOT without types are
// - function calls (namespace and imports applied, the global fallback too),
// - `new C(...)` (the constructor found in C, its traits and parents),
// - `C::m(...)`, `self::`, `static::`, `parent::` in a class,
// - `$this->m(...)` in a class;
// a callee declared more than once counts only when all its declarations
// have the same parameter names. Each call is matched to its place in
// PHP's tokens (the n-th call of a name and kind in the file, with the same
// argument count), which gives every argument's byte offset. The expected
// hints: for each positional argument (not unpacked) before the callee's
// variadic parameter or the end of its parameters, the parameter's name and
// ":".
// Prints one JSON line:
//   {"files":N,"hints":H,"checked":C,"agree":A,"wrong":W,"missing":M,
//    "extra":E,"unchecked":U,"stray":S,"unmatched_calls":X,
//    "missing_by_kind":{KIND:N}}
// checked = hints expected; agree/wrong/missing among them; extra = hints on
// arguments of bound calls that expect none; unchecked = hints on arguments
// of calls php-ast cannot bind (other receivers); stray = hints on no
// argument's start. Up to 30 samples of each fault go to stderr.

declare(strict_types=1);

const AST_VERSION = 90;

final class Decls {
    /** @var array<string, list<list<array{string,bool}>>> lower fqn => parameter lists */
    public array $functions = [];
    /** @var array<string, list<array{parent:?string,traits:list<string>,methods:array<string,list<array{string,bool}>>}>> */
    public array $classes = [];
}

final class Names {
    public string $ns = '';
    public array $classUses = [];
    public array $funcUses = [];
    /** @var list<?string> enclosing class-likes (lower fqn; null for traits) */
    public array $classStack = [];

    public function qualify(string $name): string {
        return $this->ns === '' ? $name : $this->ns . '\\' . $name;
    }

    public function resolveClass(\ast\Node $n): ?string {
        $name = (string)$n->children['name'];
        $lower = strtolower($name);
        if (in_array($lower, ['self', 'static'], true)) {
            return end($this->classStack) ?: null;
        }
        if ($lower === 'parent') {
            return '#parent';
        }
        if ($n->flags === \ast\flags\NAME_FQ) return strtolower($name);
        if ($n->flags === \ast\flags\NAME_RELATIVE) return strtolower($this->qualify($name));
        $slash = strpos($name, '\\');
        $first = strtolower($slash === false ? $name : substr($name, 0, $slash));
        if (isset($this->classUses[$first])) {
            return strtolower($this->classUses[$first] . ($slash === false ? '' : substr($name, $slash)));
        }
        return strtolower($this->qualify($name));
    }

    /** @return list<string> lower fqns tried in order */
    public function resolveFunction(\ast\Node $n): array {
        $name = (string)$n->children['name'];
        if ($n->flags === \ast\flags\NAME_FQ) return [strtolower($name)];
        if ($n->flags === \ast\flags\NAME_RELATIVE) return [strtolower($this->qualify($name))];
        if (str_contains($name, '\\')) {
            $first = strtolower(substr($name, 0, strpos($name, '\\')));
            if (isset($this->classUses[$first])) {
                return [strtolower($this->classUses[$first] . substr($name, strpos($name, '\\')))];
            }
            return [strtolower($this->qualify($name))];
        }
        if (isset($this->funcUses[strtolower($name)])) return [strtolower($this->funcUses[strtolower($name)])];
        return $this->ns === '' ? [strtolower($name)] : [strtolower($this->qualify($name)), strtolower($name)];
    }

    public function readUse(\ast\Node $node): void {
        if ($node->kind === \ast\AST_GROUP_USE) {
            $prefix = (string)$node->children['prefix'];
            foreach ($node->children['uses']->children as $elem) {
                $this->addUse($elem, $prefix . '\\', $elem->flags ?: $node->flags);
            }
            return;
        }
        foreach ($node->children as $elem) {
            $this->addUse($elem, '', $node->flags);
        }
    }

    private function addUse(\ast\Node $elem, string $prefix, int $type): void {
        $full = $prefix . $elem->children['name'];
        $alias = $elem->children['alias'] ?? substr($full, (int)strrpos('\\' . $full, '\\'));
        if ($type === \ast\flags\USE_FUNCTION) {
            $this->funcUses[strtolower($alias)] = $full;
        } elseif ($type === \ast\flags\USE_NORMAL) {
            $this->classUses[strtolower($alias)] = $full;
        }
    }
}

/** @return list<array{string,bool}> */
function params(\ast\Node $fn): array {
    $out = [];
    foreach ($fn->children['params']->children as $p) {
        $out[] = [(string)$p->children['name'], ($p->flags & \ast\flags\PARAM_VARIADIC) !== 0];
    }
    return $out;
}

function collect($node, Names $names, Decls $d): void {
    if (!$node instanceof \ast\Node) return;
    switch ($node->kind) {
        case \ast\AST_NAMESPACE:
            $names->ns = (string)($node->children['name'] ?? '');
            $names->classUses = $names->funcUses = [];
            break;
        case \ast\AST_USE:
        case \ast\AST_GROUP_USE:
            $names->readUse($node);
            return;
        case \ast\AST_FUNC_DECL:
            $d->functions[strtolower($names->qualify($node->children['name']))][] = params($node);
            return;
        case \ast\AST_CLASS:
            if ($node->children['name'] === null) return;
            $rec = ['parent' => null, 'traits' => [], 'methods' => []];
            if ($node->children['extends'] instanceof \ast\Node &&
                $node->children['extends']->kind === \ast\AST_NAME &&
                !($node->flags & \ast\flags\CLASS_INTERFACE)) {
                $rec['parent'] = $names->resolveClass($node->children['extends']);
            }
            foreach ($node->children['stmts']->children ?? [] as $stmt) {
                if (!$stmt instanceof \ast\Node) continue;
                if ($stmt->kind === \ast\AST_METHOD) {
                    $rec['methods'][strtolower($stmt->children['name'])] = params($stmt);
                } elseif ($stmt->kind === \ast\AST_USE_TRAIT) {
                    foreach ($stmt->children['traits']->children as $t) {
                        $rec['traits'][] = $names->resolveClass($t);
                    }
                }
            }
            $d->classes[strtolower($names->qualify($node->children['name']))][] = $rec;
            return;
    }
    foreach ($node->children as $child) collect($child, $names, $d);
}

/** The parameter lists of the method over the class's traits and parents. */
function methodParams(Decls $d, ?string $class, string $method, int $depth = 0): array {
    if ($class === null || $depth > 20 || !isset($d->classes[$class])) return [];
    $out = [];
    foreach ($d->classes[$class] as $rec) {
        if (isset($rec['methods'][$method])) {
            $out[] = $rec['methods'][$method];
            continue;
        }
        $found = [];
        foreach ($rec['traits'] as $t) {
            $found = array_merge($found, methodParams($d, $t, $method, $depth + 1));
        }
        if (!$found) $found = methodParams($d, $rec['parent'], $method, $depth + 1);
        $out = array_merge($out, $found);
    }
    return $out;
}

/** Whether the class and all it inherits from are declared in the root. */
function wholeInRoot(Decls $d, ?string $class, int $depth = 0): bool {
    if ($class === null || $depth > 20 || !isset($d->classes[$class])) return false;
    foreach ($d->classes[$class] as $rec) {
        foreach ($rec['traits'] as $t) {
            if (!wholeInRoot($d, $t, $depth + 1)) return false;
        }
        if ($rec['parent'] !== null && !wholeInRoot($d, $rec['parent'], $depth + 1)) return false;
    }
    return true;
}

/** One parameter list when every candidate has the same names, false when none binds. */
function oneList(array $lists) {
    if (!$lists) return false;
    $names = array_map(fn($l) => json_encode($l), $lists);
    return count(array_unique($names)) === 1 ? $lists[0] : false;
}

final class Call {
    public function __construct(public string $kind, public string $name, public int $argc,
                                public array $named, public $params) {}
}

function parentOf(Decls $d, Names $names): ?string {
    $class = end($names->classStack);
    if (!$class || !isset($d->classes[$class]) || count($d->classes[$class]) !== 1) return null;
    return $d->classes[$class][0]['parent'];
}

function argsOf(\ast\Node $call): array {
    $args = $call->children['args'];
    if ($args->kind === \ast\AST_CALLABLE_CONVERT) return [];
    $named = [];
    foreach ($args->children as $a) {
        // A named or unpacked argument stands for no one parameter by place.
        $named[] = $a instanceof \ast\Node &&
            ($a->kind === \ast\AST_NAMED_ARG || $a->kind === \ast\AST_UNPACK);
    }
    return $named;
}

function lastSegment(string $name): string {
    $at = strrpos($name, '\\');
    return strtolower($at === false ? $name : substr($name, $at + 1));
}

/** The calls of the file in the order their names stand in the text. */
function calls($node, Names $names, Decls $d, array &$out): void {
    if (!$node instanceof \ast\Node) return;
    $k = $node->kind;
    if ($k === \ast\AST_NAMESPACE) {
        $names->ns = (string)($node->children['name'] ?? '');
        $names->classUses = $names->funcUses = [];
    } elseif ($k === \ast\AST_USE || $k === \ast\AST_GROUP_USE) {
        $names->readUse($node);
        return;
    } elseif ($k === \ast\AST_CLASS) {
        $trait = ($node->flags & \ast\flags\CLASS_TRAIT) !== 0;
        $names->classStack[] = ($trait || $node->children['name'] === null) ? null
            : strtolower($names->qualify($node->children['name']));
        foreach ($node->children as $key => $child) {
            if ($key !== 'name') calls($child, $names, $d, $out);
        }
        array_pop($names->classStack);
        return;
    } elseif ($k === \ast\AST_CALL) {
        $expr = $node->children['expr'];
        if ($expr instanceof \ast\Node && $expr->kind === \ast\AST_NAME) {
            $params = false;
            foreach ($names->resolveFunction($expr) as $fq) {
                if (isset($d->functions[$fq])) {
                    $params = oneList($d->functions[$fq]);
                    break;
                }
            }
            $named = argsOf($node);
            $out[] = new Call('fn', lastSegment((string)$expr->children['name']), count($named),
                              $named, $params);
        } else {
            calls($expr, $names, $d, $out);
        }
        calls($node->children['args'], $names, $d, $out);
        return;
    } elseif ($k === \ast\AST_NEW) {
        $class = $node->children['class'];
        if ($class instanceof \ast\Node && $class->kind === \ast\AST_NAME) {
            $fq = $names->resolveClass($class);
            if ($fq === '#parent') $fq = parentOf($d, $names);
            $params = false;
            if ($fq !== null && isset($d->classes[$fq])) {
                $lists = methodParams($d, $fq, '__construct');
                // A class without a constructor takes no hints (unless it
                // inherits from outside the root).
                $params = $lists ? oneList($lists) : (wholeInRoot($d, $fq) ? [] : false);
            }
            $named = argsOf($node);
            $out[] = new Call('new', lastSegment((string)$class->children['name']), count($named),
                              $named, $params);
        } else {
            calls($class, $names, $d, $out);
        }
        calls($node->children['args'], $names, $d, $out);
        return;
    } elseif ($k === \ast\AST_STATIC_CALL || $k === \ast\AST_METHOD_CALL ||
              $k === \ast\AST_NULLSAFE_METHOD_CALL) {
        $static = $k === \ast\AST_STATIC_CALL;
        $recv = $node->children[$static ? 'class' : 'expr'];
        calls($recv, $names, $d, $out);
        $method = $node->children['method'];
        if (is_string($method)) {
            $params = false;
            if ($static && $recv instanceof \ast\Node && $recv->kind === \ast\AST_NAME) {
                $fq = $names->resolveClass($recv);
                if ($fq === '#parent') $fq = parentOf($d, $names);
                $params = oneList(methodParams($d, $fq, strtolower($method)));
            } elseif (!$static && $recv instanceof \ast\Node && $recv->kind === \ast\AST_VAR &&
                      $recv->children['name'] === 'this') {
                $params = oneList(methodParams($d, end($names->classStack) ?: null,
                                               strtolower($method)));
            }
            $named = argsOf($node);
            $out[] = new Call($static ? 'static' : 'method', strtolower($method), count($named),
                              $named, $params);
        } else {
            calls($method, $names, $d, $out);
        }
        calls($node->children['args'], $names, $d, $out);
        return;
    }
    foreach ($node->children as $child) calls($child, $names, $d, $out);
}

// The call sites in PHP's tokens: kind, lower name, byte offsets of the
// arguments' first tokens.
function sites(string $code): array {
    $toks = [];
    $at = 0;
    foreach (token_get_all($code) as $t) {
        [$id, $text] = is_array($t) ? [$t[0], $t[1]] : [0, $t];
        if (!in_array($id, [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true)) $toks[] = [$id, $text, $at];
        $at += strlen($text);
    }
    $n = count($toks);
    $names = [T_STRING, T_NAME_QUALIFIED, T_NAME_FULLY_QUALIFIED, T_NAME_RELATIVE, T_STATIC];
    $out = [];
    $attribute = 0;
    for ($i = 0; $i < $n - 1; $i++) {
        [$id, $text] = $toks[$i];
        if ($id === T_ATTRIBUTE) {
            // An attribute's arguments are no call's.
            $depth = 0;
            for ($j = $i; $j < $n; $j++) {
                [$aid, $t] = $toks[$j];
                if (($aid === 0 && $t === '[') || $aid === T_ATTRIBUTE) $depth++;
                if ($aid === 0 && $t === ']' && --$depth === 0) break;
            }
            $i = $j;
            continue;
        }
        if (!in_array($id, $names, true) || $toks[$i + 1][1] !== '(') continue;
        $prev = $i > 0 ? $toks[$i - 1] : [0, '', 0];
        if ($prev[0] === T_FUNCTION || ($prev[1] === '&' && $i > 1 && $toks[$i - 2][0] === T_FUNCTION)) {
            continue;
        }
        if ($prev[0] === T_NEW) {
            $kind = 'new';
        } elseif ($prev[0] === T_OBJECT_OPERATOR || $prev[0] === T_NULLSAFE_OBJECT_OPERATOR) {
            $kind = 'method';
        } elseif ($prev[0] === T_DOUBLE_COLON) {
            $kind = 'static';
        } elseif ($id === T_STATIC) {
            continue;
        } else {
            $kind = 'fn';
        }
        $args = [];
        $depth = 0;
        $expect = true;
        for ($j = $i + 1; $j < $n; $j++) {
            [$jid, $jt] = $toks[$j];
            // Only PHP's one-character tokens are brackets and commas: a
            // string part may be "]" too.
            if ($jid !== 0 && $jid !== T_CURLY_OPEN && $jid !== T_DOLLAR_OPEN_CURLY_BRACES &&
                $jid !== T_ATTRIBUTE) {
                if ($depth === 1 && $expect) {
                    $args[] = $toks[$j][2];
                    $expect = false;
                }
                continue;
            }
            if ($jt === '(' || $jt === '[' || $jt === '{' || $jid === T_CURLY_OPEN ||
                $jid === T_DOLLAR_OPEN_CURLY_BRACES || $jid === T_ATTRIBUTE) {
                if ($depth === 1 && $expect) {
                    $args[] = $toks[$j][2];
                    $expect = false;
                }
                $depth++;
                continue;
            }
            if ($jt === ')' || $jt === ']' || $jt === '}') {
                if (--$depth === 0) break;
                continue;
            }
            if ($depth === 1 && $jt === ',') {
                $expect = true;
            } elseif ($depth === 1 && $expect) {
                $args[] = $toks[$j][2];
                $expect = false;
            }
        }
        if (count($args) === 1 && $toks[$i + 2][0] === T_ELLIPSIS && $toks[$i + 3][1] === ')') {
            $args = [];  // first-class callable
        }
        $out[] = [$kind, lastSegment($text), $args];
    }
    return $out;
}

$root = $argv[1];
$d = new Decls();
$files = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($root, FilesystemIterator::SKIP_DOTS));
foreach ($files as $file) {
    if (!$file->isFile() || $file->getExtension() !== 'php') continue;
    try {
        collect(\ast\parse_file($file->getPathname(), AST_VERSION), new Names(), $d);
    } catch (\Throwable $e) {
    }
}

$sum = ['files' => 0, 'hints' => 0, 'checked' => 0, 'agree' => 0, 'wrong' => 0, 'missing' => 0,
        'extra' => 0, 'unchecked' => 0, 'stray' => 0, 'unmatched_calls' => 0];
$samples = [];
$sample = function (string $what, string $text) use (&$samples) {
    if (count($samples[$what] ?? []) < 30) $samples[$what][] = $text;
};
while (($line = fgets(STDIN)) !== false) {
    $job = json_decode($line, true);
    $path = $job['file'];
    $hints = [];
    foreach ($job['hints'] as [$offset, $label]) $hints[$offset] = $label;
    $sum['files']++;
    $sum['hints'] += count($hints);
    $code = file_get_contents($path);
    try {
        $ast = \ast\parse_code($code, AST_VERSION);
    } catch (\Throwable $e) {
        continue;
    }
    $found = [];
    calls($ast, new Names(), $d, $found);
    $byKey = [];
    foreach ($found as $c) $byKey[$c->kind . ' ' . $c->name][] = $c;
    $siteKey = [];
    foreach (sites($code) as $s) $siteKey[$s[0] . ' ' . $s[1]][] = $s[2];
    $seen = [];
    foreach ($siteKey as $key => $list) {
        $astCalls = $byKey[$key] ?? [];
        $same = count($astCalls) === count($list);
        foreach ($list as $i => $offsets) {
            foreach ($offsets as $o) $seen[$o] = true;
            $c = $same ? $astCalls[$i] : null;
            if ($c === null || $c->argc !== count($offsets)) {
                $sum['unmatched_calls']++;
                foreach ($offsets as $o) {
                    if (isset($hints[$o])) $sum['unchecked']++;
                }
                continue;
            }
            foreach ($offsets as $a => $o) {
                $expected = null;
                if ($c->params !== false) {
                    $stop = false;
                    for ($p = 0; $p <= $a; $p++) {
                        if ($p >= count($c->params) || $c->params[$p][1]) $stop = true;
                    }
                    if (!$stop && !$c->named[$a]) $expected = $c->params[$a][0] . ':';
                }
                $where = $path . ':' . $o . ' ' . $key;
                if ($c->params === false) {
                    if (isset($hints[$o])) $sum['unchecked']++;
                } elseif ($expected === null) {
                    if (isset($hints[$o])) {
                        $sum['extra']++;
                        $sample('extra', $where . ' ' . $hints[$o]);
                    }
                } else {
                    $sum['checked']++;
                    if (!isset($hints[$o])) {
                        $sum['missing']++;
                        $sum['missing_by_kind'][$c->kind] = ($sum['missing_by_kind'][$c->kind] ?? 0) + 1;
                        $sample('missing', $where . ' ' . $expected);
                    } elseif ($hints[$o] === $expected) {
                        $sum['agree']++;
                    } else {
                        $sum['wrong']++;
                        $sample('wrong', $where . ' ' . $hints[$o] . ' (php-ast: ' . $expected . ')');
                    }
                }
            }
        }
    }
    foreach ($hints as $o => $label) {
        if (!isset($seen[$o])) {
            $sum['stray']++;
            $sample('stray', $path . ':' . $o . ' ' . $label);
        }
    }
}
echo json_encode($sum), "\n";
foreach ($samples as $what => $list) {
    foreach ($list as $text) fwrite(STDERR, "  $what $text\n");
}
