<?php
// Prints, for every file named on stdin, its declarations as PHP's own
// parser (the ast extension) sees them: "file\tkind\tfqcn\tline" for
// class-likes, functions, methods, class constants, enum cases, declared
// and promoted properties, `const` and define(). Anonymous classes and
// everything inside closures are left out.

use ast\flags;

const PROMOTING = flags\MODIFIER_PUBLIC | flags\MODIFIER_PROTECTED | flags\MODIFIER_PRIVATE
    | flags\MODIFIER_READONLY;

function out(string $file, string $kind, string $fqcn, int $line): void {
    echo "$file\t$kind\t$fqcn\t$line\n";
}

function qualify(string $ns, string $name): string {
    return $ns === '' ? $name : "$ns\\$name";
}

function class_kind(int $flags): string {
    if ($flags & flags\CLASS_INTERFACE) return 'interface';
    if ($flags & flags\CLASS_TRAIT) return 'trait';
    if ($flags & flags\CLASS_ENUM) return 'enum';
    return 'class';
}

function members($class, string $fqcn, string $file, string $ns): void {
    foreach ($class->children['stmts']->children ?? [] as $m) {
        if (!$m instanceof ast\Node) continue;
        switch ($m->kind) {
            case ast\AST_METHOD:
                out($file, 'method', "$fqcn::" . $m->children['name'], $m->lineno);
                if (strtolower($m->children['name']) === '__construct') {
                    foreach ($m->children['params']->children as $p) {
                        if ($p->flags & PROMOTING) {
                            out($file, 'property', "$fqcn::\$" . $p->children['name'], $p->lineno);
                        }
                    }
                }
                walk($m->children['stmts'], $file, $ns);
                break;
            case ast\AST_PROP_GROUP:
                foreach ($m->children['props']->children as $p) {
                    out($file, 'property', "$fqcn::\$" . $p->children['name'], $p->lineno);
                }
                break;
            case ast\AST_CLASS_CONST_GROUP:
                foreach ($m->children['const']->children as $c) {
                    out($file, 'class-const', "$fqcn::" . $c->children['name'], $c->lineno);
                }
                break;
            case ast\AST_ENUM_CASE:
                out($file, 'enum-case', "$fqcn::" . $m->children['name'], $m->lineno);
                break;
        }
    }
}

function walk($node, string $file, string &$ns): void {
    if (!$node instanceof ast\Node) return;
    switch ($node->kind) {
        case ast\AST_CLOSURE:
        case ast\AST_ARROW_FUNC:
            return;
        case ast\AST_DECLARE:
            // Its directives (strict_types=1) are no constants.
            walk($node->children['stmts'], $file, $ns);
            return;
        case ast\AST_NAMESPACE:
            $ns = $node->children['name'] ?? '';
            if ($node->children['stmts'] !== null) walk($node->children['stmts'], $file, $ns);
            return;
        case ast\AST_CLASS:
            if ($node->flags & flags\CLASS_ANONYMOUS) {
                foreach ($node->children['args']->children ?? [] as $a) walk($a, $file, $ns);
                return;
            }
            $fqcn = qualify($ns, $node->children['name']);
            out($file, class_kind($node->flags), $fqcn, $node->lineno);
            members($node, $fqcn, $file, $ns);
            return;
        case ast\AST_FUNC_DECL:
            out($file, 'function', qualify($ns, $node->children['name']), $node->lineno);
            walk($node->children['stmts'], $file, $ns);
            return;
        case ast\AST_CONST_DECL:
            foreach ($node->children as $c) {
                out($file, 'const', qualify($ns, $c->children['name']), $c->lineno);
            }
            return;
        case ast\AST_CALL:
            $name = $node->children['expr'];
            $args = $node->children['args']->children ?? [];
            if ($name->kind === ast\AST_NAME && strtolower(ltrim($name->children['name'], '\\')) === 'define'
                && count($args) >= 2 && is_string($args[0]) && $args[0] !== '') {
                // Declared where its name is written.
                out($file, 'const', $args[0], $node->children['args']->lineno);
            }
            break;
    }
    foreach ($node->children as $c) walk($c, $file, $ns);
}

while (($file = fgets(STDIN)) !== false) {
    $file = rtrim($file, "\n");
    try {
        $root = ast\parse_file($file, 90);
    } catch (Throwable $e) {
        echo "$file\tskip\t\t\n";
        continue;
    }
    $ns = '';
    walk($root, $file, $ns);
}
