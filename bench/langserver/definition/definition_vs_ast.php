<?php
// Two jobs for definition_vs_ast.sh.
//
//   php definition_vs_ast.php queries ROOT FILE...
// Reads every FILE with PHP's own parser (php-ast), collects the class-likes,
// functions and constants they declare, then prints one tab-separated query
// per class, function or constant name that resolves (namespace and imports
// applied, the global fallback of unqualified functions and constants too) to
// a declaration of those files: FILE, OFFSET (inside the name's last
// segment), KIND, FQN, and the declarations as PATH:FIRST-LAST;...
//
//   php definition_vs_ast.php compare LABEL QUERIES ANSWERS [SAMPLES]
// Reads the queries and `phpq-dump definition` answers (one JSON line each,
// in query order) and prints, by kind, how often definition answers one of
// the declarations PHP names, and up to SAMPLES misses.

declare(strict_types=1);

const AST_VERSION = 90;

function nameOf(\ast\Node $n): ?array {
    if ($n->kind !== \ast\AST_NAME) {
        return null;
    }
    return [$n->children['name'], $n->flags];
}

final class FileNames {
    public string $ns = '';
    /** @var array<string,string> */
    public array $classUses = [];
    /** @var array<string,string> */
    public array $funcUses = [];
    /** @var array<string,string> */
    public array $constUses = [];
    /** @var list<array{int,string,string,string,list<string>}> line, written, kind, fqn candidates */
    public array $uses = [];
    /** @var list<array{string,string,int,int}> kind, fqn, first, last */
    public array $decls = [];

    public function resolveClass(string $name, int $flags): ?string {
        $lower = strtolower($name);
        if (in_array($lower, ['self', 'static', 'parent'], true)) {
            return null;
        }
        if ($flags === \ast\flags\NAME_FQ) {
            return $name;
        }
        if ($flags === \ast\flags\NAME_RELATIVE) {
            return $this->join($name);
        }
        $first = strtolower(explode('\\', $name)[0]);
        if (isset($this->classUses[$first])) {
            $rest = substr($name, strlen($first));
            return $this->classUses[$first] . $rest;
        }
        return $this->join($name);
    }

    /** @return list<string> the names tried in order */
    public function resolveFunctionLike(string $name, int $flags, array $uses): array {
        if ($flags === \ast\flags\NAME_FQ) {
            return [$name];
        }
        if ($flags === \ast\flags\NAME_RELATIVE) {
            return [$this->join($name)];
        }
        if (str_contains($name, '\\')) {
            return [$this->resolveClass($name, $flags) ?? $name];
        }
        $key = $uses === $this->constUses ? $name : strtolower($name);
        if (isset($uses[$key])) {
            return [$uses[$key]];
        }
        return $this->ns === '' ? [$name] : [$this->join($name), $name];
    }

    private function join(string $name): string {
        return $this->ns === '' ? $name : $this->ns . '\\' . $name;
    }
}

function walk($node, FileNames $f, int $depth = 0): void {
    if (!$node instanceof \ast\Node || $depth > 1000) {
        return;
    }
    switch ($node->kind) {
        case \ast\AST_NAMESPACE:
            $f->ns = (string)($node->children['name'] ?? '');
            $f->classUses = $f->funcUses = $f->constUses = [];
            break;
        case \ast\AST_USE:
        case \ast\AST_GROUP_USE:
            readUse($node, $f, '');
            return;
        case \ast\AST_CLASS:
            if ($node->children['name'] !== null) {
                $fq = $f->ns === '' ? $node->children['name'] : $f->ns . '\\' . $node->children['name'];
                $f->decls[] = ['class', $fq, $node->lineno, $node->endLineno ?? $node->lineno];
            }
            foreach (['extends', 'implements'] as $k) {
                foreach (namesIn($node->children[$k] ?? null) as $n) {
                    addClassUse($n, $f);
                }
            }
            break;
        case \ast\AST_FUNC_DECL:
            $fq = $f->ns === '' ? $node->children['name'] : $f->ns . '\\' . $node->children['name'];
            $f->decls[] = ['function', $fq, $node->lineno, $node->endLineno ?? $node->lineno];
            addTypeUses($node->children['returnType'] ?? null, $f);
            break;
        case \ast\AST_METHOD:
        case \ast\AST_CLOSURE:
        case \ast\AST_ARROW_FUNC:
            addTypeUses($node->children['returnType'] ?? null, $f);
            break;
        case \ast\AST_PARAM:
            addTypeUses($node->children['type'] ?? null, $f);
            break;
        case \ast\AST_CONST_DECL:
            foreach ($node->children as $elem) {
                if ($elem instanceof \ast\Node && $elem->kind === \ast\AST_CONST_ELEM) {
                    $fq = $f->ns === '' ? $elem->children['name'] : $f->ns . '\\' . $elem->children['name'];
                    $f->decls[] = ['constant', $fq, $elem->lineno, $elem->lineno];
                }
            }
            break;
        case \ast\AST_PROP_GROUP:
            addTypeUses($node->children['type'] ?? null, $f);
            break;
        case \ast\AST_NEW:
        case \ast\AST_STATIC_CALL:
        case \ast\AST_STATIC_PROP:
        case \ast\AST_CLASS_CONST:
        case \ast\AST_CLASS_NAME:
            $c = $node->children['class'];
            if ($c instanceof \ast\Node && $c->kind === \ast\AST_NAME) {
                addClassUse($c, $f);
            }
            break;
        case \ast\AST_INSTANCEOF:
            $c = $node->children['class'];
            if ($c instanceof \ast\Node && $c->kind === \ast\AST_NAME) {
                addClassUse($c, $f);
            }
            break;
        case \ast\AST_CATCH:
            foreach (namesIn($node->children['class']) as $n) {
                addClassUse($n, $f);
            }
            break;
        case \ast\AST_CALL:
            $e = $node->children['expr'];
            if ($e instanceof \ast\Node && $e->kind === \ast\AST_NAME) {
                [$name, $flags] = nameOf($e);
                $f->uses[] = [$e->lineno, $name, 'function', $f->resolveFunctionLike($name, $flags, $f->funcUses)];
            }
            break;
        case \ast\AST_CONST:
            $e = $node->children['name'];
            if ($e instanceof \ast\Node && $e->kind === \ast\AST_NAME) {
                [$name, $flags] = nameOf($e);
                if (!in_array(strtolower($name), ['true', 'false', 'null'], true)) {
                    $f->uses[] = [$e->lineno, $name, 'constant', $f->resolveFunctionLike($name, $flags, $f->constUses)];
                }
            }
            break;
    }
    foreach ($node->children as $child) {
        if (is_array($child)) {
            foreach ($child as $c) {
                walk($c, $f, $depth + 1);
            }
        } else {
            walk($child, $f, $depth + 1);
        }
    }
}

/** @return list<\ast\Node> */
function namesIn($node): array {
    if (!$node instanceof \ast\Node) {
        return [];
    }
    if ($node->kind === \ast\AST_NAME) {
        return [$node];
    }
    $out = [];
    foreach ($node->children as $c) {
        foreach (namesIn($c) as $n) {
            $out[] = $n;
        }
    }
    return $out;
}

function addTypeUses($type, FileNames $f): void {
    foreach (namesIn($type) as $n) {
        addClassUse($n, $f);
    }
}

function addClassUse(\ast\Node $n, FileNames $f): void {
    [$name, $flags] = nameOf($n);
    $fq = $f->resolveClass($name, $flags);
    if ($fq !== null) {
        $f->uses[] = [$n->lineno, $name, 'class', [$fq]];
    }
}

function readUse(\ast\Node $node, FileNames $f, string $prefix): void {
    if ($node->kind === \ast\AST_GROUP_USE) {
        $p = (string)$node->children['prefix'];
        foreach ($node->children['uses']->children as $elem) {
            addUse($elem, $f, $p . '\\', $elem->flags ?: $node->flags);
        }
        return;
    }
    foreach ($node->children as $elem) {
        addUse($elem, $f, '', $node->flags);
    }
}

function addUse(\ast\Node $elem, FileNames $f, string $prefix, int $type): void {
    $full = $prefix . $elem->children['name'];
    $alias = $elem->children['alias'] ?? substr($full, (int)strrpos('\\' . $full, '\\'));
    if ($type === \ast\flags\USE_FUNCTION) {
        $f->funcUses[strtolower($alias)] = $full;
    } elseif ($type === \ast\flags\USE_CONST) {
        $f->constUses[$alias] = $full;
    } else {
        $f->classUses[strtolower($alias)] = $full;
    }
}

function declKey(string $kind, string $fq): string {
    return $kind . ' ' . ($kind === 'constant' ? $fq : strtolower($fq));
}

/** @return array<int, list<array{int,string}>> line => [byte offset, text] of each name token */
function nameTokens(string $code): array {
    $byLine = [];
    $offset = 0;
    $afterMember = false;
    foreach (token_get_all($code) as $t) {
        $text = is_array($t) ? $t[1] : $t;
        $id = is_array($t) ? $t[0] : null;
        // A name after ->, ?-> or :: is a member's, never a class, function
        // or constant of its own.
        if (in_array($id, [T_STRING, T_NAME_QUALIFIED, T_NAME_FULLY_QUALIFIED, T_NAME_RELATIVE], true)
            && !$afterMember) {
            $byLine[$t[2]][] = [$offset, $text];
        }
        if (!in_array($id, [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true)) {
            $afterMember = in_array($id, [T_OBJECT_OPERATOR, T_NULLSAFE_OBJECT_OPERATOR, T_DOUBLE_COLON], true);
        }
        $offset += strlen($text);
    }
    return $byLine;
}

function queries(array $files): void {
    $parsed = [];
    $decls = [];
    foreach ($files as $path) {
        $code = @file_get_contents($path);
        if ($code === false) {
            continue;
        }
        try {
            $ast = \ast\parse_code($code, AST_VERSION);
        } catch (\Throwable $e) {
            continue;
        }
        $f = new FileNames();
        walk($ast, $f);
        foreach ($f->decls as [$kind, $fq, $first, $last]) {
            $decls[declKey($kind, $fq)][] = "$path:$first-$last";
        }
        $parsed[$path] = [$f, $code];
    }
    foreach ($parsed as $path => [$f, $code]) {
        $tokens = nameTokens($code);
        $taken = [];
        foreach ($f->uses as [$line, $written, $kind, $candidates]) {
            $where = null;
            foreach ($candidates as $fq) {
                if (isset($decls[declKey($kind, $fq)])) {
                    $where = [$fq, $decls[declKey($kind, $fq)]];
                    break;
                }
            }
            if ($where === null) {
                continue;
            }
            // The k-th token of this text on the line is the k-th use of it.
            $k = $taken["$line $written"] = ($taken["$line $written"] ?? -1) + 1;
            $seen = 0;
            $offset = null;
            foreach ($tokens[$line] ?? [] as [$at, $text]) {
                if (ltrim($text, '\\') === ltrim($written, '\\') || ($text === 'namespace\\' . $written)) {
                    if ($seen++ === $k) {
                        $offset = $at + (int)strrpos('\\' . $text, '\\');
                        break;
                    }
                }
            }
            if ($offset === null) {
                continue;
            }
            echo $path, "\t", $offset, "\t", $kind, "\t", $where[0], "\t", implode(';', $where[1]), "\n";
        }
    }
}

function compare(string $label, string $queryFile, string $answerFile, int $samples): void {
    $queries = file($queryFile, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
    $answers = file($answerFile, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
    if (count($queries) !== count($answers)) {
        fwrite(STDERR, "definition_vs_ast: " . count($queries) . " queries but " . count($answers) . " answers\n");
        exit(1);
    }
    $counts = [];
    $misses = [];
    foreach ($queries as $i => $line) {
        [$file, $offset, $kind, $fq, $where] = explode("\t", $line);
        $answer = json_decode($answers[$i], true);
        $result = $answer['result'] ?? null;
        $locations = $result === null ? [] : (isset($result['uri']) ? [$result] : $result);
        $outcome = $locations === [] ? 'none' : 'differ';
        foreach ($locations as $loc) {
            $path = rawurldecode(substr($loc['uri'], strlen('file://')));
            $lineNo = $loc['range']['start']['line'] + 1;
            foreach (explode(';', $where) as $decl) {
                [$dpath, $span] = explode(':', $decl);
                [$first, $last] = array_map('intval', explode('-', $span));
                if ($dpath === $path && $lineNo >= $first && $lineNo <= $last) {
                    $outcome = 'agree';
                    break 2;
                }
            }
        }
        $counts[$kind] ??= ['agree' => 0, 'differ' => 0, 'none' => 0];
        $counts[$kind][$outcome]++;
        if ($outcome !== 'agree' && count($misses) < $samples) {
            $misses[] = "  $outcome $file:$offset $kind $fq: php $where, ours " . json_encode($result);
        }
    }
    ksort($counts);
    $total = ['agree' => 0, 'differ' => 0, 'none' => 0];
    echo "$label\n";
    foreach ($counts + ['all' => null] as $kind => $c) {
        if ($c === null) {
            $c = $total;
        } else {
            foreach ($c as $o => $n) {
                $total[$o] += $n;
            }
        }
        $n = array_sum($c);
        printf("  %-9s names %6d  agree %6d (%5.1f%%)  differ %5d  none %5d\n", $kind, $n, $c['agree'],
            $n ? 100.0 * $c['agree'] / $n : 0.0, $c['differ'], $c['none']);
    }
    foreach ($misses as $m) {
        echo $m, "\n";
    }
}

$mode = $argv[1] ?? '';
if ($mode === 'queries') {
    queries(array_slice($argv, 3));
} elseif ($mode === 'compare') {
    compare($argv[2], $argv[3], $argv[4], (int)($argv[5] ?? 20));
} else {
    fwrite(STDERR, "usage: definition_vs_ast.php queries ROOT FILE... | compare LABEL QUERIES ANSWERS [SAMPLES]\n");
    exit(2);
}
