<?php
// Prints, for every file named on stdin, the resolved type hints of its
// top-level functions and of the methods and property lists of its named
// class-likes, in source order: "file\tkind\ttext" per hint. Names are
// resolved as PHP's compiler does, from the namespace and class imports.

use ast\flags;

const RESERVED = ['int', 'float', 'bool', 'string', 'true', 'false', 'null', 'void', 'never',
    'mixed', 'iterable', 'object', 'array', 'callable', 'self', 'parent', 'static'];
const TYPE_WORDS = [
    flags\TYPE_NULL => 'null', flags\TYPE_FALSE => 'false', flags\TYPE_TRUE => 'true',
    flags\TYPE_BOOL => 'bool', flags\TYPE_LONG => 'int', flags\TYPE_DOUBLE => 'float',
    flags\TYPE_STRING => 'string', flags\TYPE_ARRAY => 'array', flags\TYPE_OBJECT => 'object',
    flags\TYPE_CALLABLE => 'callable', flags\TYPE_VOID => 'void', flags\TYPE_ITERABLE => 'iterable',
    flags\TYPE_STATIC => 'static', flags\TYPE_MIXED => 'mixed', flags\TYPE_NEVER => 'never',
];

function type_text($t, string $ns, array $uses): string {
    if ($t === null) return '';
    switch ($t->kind) {
        case ast\AST_TYPE:
            return TYPE_WORDS[$t->flags] ?? '?';
        case ast\AST_NULLABLE_TYPE:
            return '?' . type_text($t->children['type'], $ns, $uses);
        case ast\AST_TYPE_UNION:
        case ast\AST_TYPE_INTERSECTION:
            $union = $t->kind === ast\AST_TYPE_UNION;
            $parts = [];
            foreach ($t->children as $c) {
                $s = type_text($c, $ns, $uses);
                $parts[] = $union && $c->kind === ast\AST_TYPE_INTERSECTION ? "($s)" : $s;
            }
            return implode($union ? '|' : '&', $parts);
        case ast\AST_NAME:
            $name = $t->children['name'];
            if (in_array(strtolower($name), RESERVED, true)) return $name;
            if ($t->flags === flags\NAME_FQ) {
                $full = ltrim($name, '\\');
            } elseif ($t->flags === flags\NAME_RELATIVE) {
                $full = $ns === '' ? $name : "$ns\\$name";
            } else {
                $first = strtolower(explode('\\', $name)[0]);
                if (isset($uses[$first])) {
                    $rest = substr($name, strlen($first));
                    $full = $uses[$first] . $rest;
                } else {
                    $full = $ns === '' ? $name : "$ns\\$name";
                }
            }
            return strpos($full, '\\') === false ? "\\$full" : $full;
    }
    return '?';
}

function add_uses($use, string $prefix, array &$uses): void {
    if ($use->flags !== flags\USE_NORMAL && $use->flags !== 0) return;
    foreach ($use->children as $elem) {
        if ($elem->flags !== 0 && $elem->flags !== flags\USE_NORMAL) continue;
        $name = ($prefix === '' ? '' : "$prefix\\") . $elem->children['name'];
        $alias = $elem->children['alias'] ?? substr(strrchr("\\$name", '\\'), 1);
        $uses[strtolower($alias)] = $name;
    }
}

function emit_function($f, string $ns, array $uses, string $file): void {
    foreach ($f->children['params']->children as $p) {
        if ($p->children['type'] !== null) {
            echo "$file\tparam\t", type_text($p->children['type'], $ns, $uses), "\n";
        }
    }
    if ($f->children['returnType'] !== null) {
        echo "$file\treturn\t", type_text($f->children['returnType'], $ns, $uses), "\n";
    }
}

function walk(array $stmts, string &$ns, array &$uses, string $file): void {
    foreach ($stmts as $s) {
        if (!$s instanceof ast\Node) continue;
        switch ($s->kind) {
            case ast\AST_NAMESPACE:
                $ns = $s->children['name'] ?? '';
                $uses = [];
                if ($s->children['stmts'] !== null) {
                    walk($s->children['stmts']->children, $ns, $uses, $file);
                }
                break;
            case ast\AST_USE:
                add_uses($s, '', $uses);
                break;
            case ast\AST_GROUP_USE:
                if ($s->flags === 0 || $s->flags === flags\USE_NORMAL) {
                    add_uses($s->children['uses'], $s->children['prefix'], $uses);
                }
                break;
            case ast\AST_FUNC_DECL:
                emit_function($s, $ns, $uses, $file);
                break;
            case ast\AST_CLASS:
                if ($s->children['name'] === null) break;
                foreach ($s->children['stmts']->children as $m) {
                    if ($m->kind === ast\AST_METHOD) {
                        emit_function($m, $ns, $uses, $file);
                    } elseif ($m->kind === ast\AST_PROP_GROUP && $m->children['type'] !== null) {
                        echo "$file\tproperty\t", type_text($m->children['type'], $ns, $uses), "\n";
                    }
                }
                break;
        }
    }
}

while (($file = fgets(STDIN)) !== false) {
    $file = rtrim($file, "\n");
    try {
        $root = ast\parse_file($file, 90);
    } catch (Throwable $e) {
        echo "$file\tskip\t\n";
        continue;
    }
    $ns = '';
    $uses = [];
    walk($root->children, $ns, $uses, $file);
}
