<?php
// The declarations php-ast lists in PHP files, one JSON line per file:
// {"file":F,"decls":[[namespace, class-like, kind, name], ...],
//  "docProps":{class: [names]}}; kind is the outline's symbol kind number
// (namespace-level entries have an empty class-like; a class-like's own
// entry has its name in both places). "docProps" are the properties the
// class-likes' doc comments declare, which the outline also lists.
// Constants that define() declares with a literal name count as constants;
// anonymous classes, closures and variables are left out.
//   php document_symbols_ast.php ROOT < FILE_LIST
use ast\Node;
use ast\flags;

const KIND_CLASS = 5, KIND_INTERFACE = 11, KIND_ENUM = 10, KIND_METHOD = 6, KIND_PROPERTY = 7,
    KIND_CONSTANT = 14, KIND_ENUM_MEMBER = 22, KIND_FUNCTION = 12, KIND_TRAIT_USE = 111;

function class_kind(Node $n): int
{
    if ($n->flags & flags\CLASS_ENUM) {
        return KIND_ENUM;
    }
    return ($n->flags & (flags\CLASS_INTERFACE | flags\CLASS_TRAIT)) ? KIND_INTERFACE : KIND_CLASS;
}

function doc_props(?string $doc): array
{
    if ($doc === null) {
        return [];
    }
    preg_match_all('/@(?:phpstan-|psalm-)?property(?:-read|-write)?\s+(?:\S+\s+)?\$(\w+)/', $doc, $m);
    return $m[1];
}

function walk($node, string &$ns, string $class, array &$out, array &$docProps): void
{
    if (!$node instanceof Node) {
        if (is_array($node)) {
            foreach ($node as $child) {
                walk($child, $ns, $class, $out, $docProps);
            }
        }
        return;
    }
    switch ($node->kind) {
        case ast\AST_NAMESPACE:
            $ns = (string) ($node->children['name'] ?? '');
            if ($node->children['stmts'] !== null) {
                walk($node->children['stmts'], $ns, '', $out, $docProps);
                $ns = '';
            }
            return;
        case ast\AST_CLASS:
            if ($node->flags & flags\CLASS_ANONYMOUS) {
                walk($node->children['stmts'], $ns, "\0anonymous", $out, $docProps);
                return;
            }
            $name = $node->children['name'];
            $out[] = [$ns, $name, class_kind($node), $name];
            $props = doc_props($node->children['docComment'] ?? null);
            if ($props !== []) {
                $docProps[strtolower($ns . '\\' . $name)] = $props;
            }
            walk($node->children['stmts'], $ns, $name, $out, $docProps);
            return;
        case ast\AST_METHOD:
            if ($class !== "\0anonymous") {
                $out[] = [$ns, $class, KIND_METHOD, $node->children['name']];
                if (strtolower($node->children['name']) === '__construct') {
                    foreach ($node->children['params']->children as $p) {
                        if ($p->flags & (flags\PARAM_MODIFIER_PUBLIC | flags\PARAM_MODIFIER_PROTECTED
                            | flags\PARAM_MODIFIER_PRIVATE)) {
                            $out[] = [$ns, $class, KIND_PROPERTY, $p->children['name']];
                        }
                    }
                }
            }
            walk($node->children['stmts'], $ns, '', $out, $docProps);
            return;
        case ast\AST_PROP_ELEM:
            if ($class !== "\0anonymous") {
                $out[] = [$ns, $class, KIND_PROPERTY, $node->children['name']];
            }
            return;
        case ast\AST_CLASS_CONST_GROUP:
            foreach ($node->children['const']->children as $c) {
                if ($class !== "\0anonymous") {
                    $out[] = [$ns, $class, KIND_CONSTANT, $c->children['name']];
                }
            }
            return;
        case ast\AST_ENUM_CASE:
            $out[] = [$ns, $class, KIND_ENUM_MEMBER, $node->children['name']];
            return;
        case ast\AST_USE_TRAIT:
            foreach ($node->children['traits']->children as $t) {
                if ($class !== "\0anonymous") {
                    $out[] = [$ns, $class, KIND_TRAIT_USE, (string) $t->children['name']];
                }
            }
            return;
        case ast\AST_FUNC_DECL:
            $out[] = [$ns, '', KIND_FUNCTION, $node->children['name']];
            walk($node->children['stmts'], $ns, '', $out, $docProps);
            return;
        case ast\AST_CALL:
            // define('NAME', ...) declares a constant as `const` does.
            $callee = $node->children['expr'];
            $args = $node->children['args']->children ?? [];
            if ($callee instanceof Node && $callee->kind === ast\AST_NAME
                && strtolower(ltrim((string) $callee->children['name'], '\\')) === 'define'
                && isset($args[0]) && is_string($args[0])) {
                $name = ltrim($args[0], '\\');
                $at = strrpos($name, '\\');
                $out[] = $at === false ? ['', '', KIND_CONSTANT, $name]
                    : [substr($name, 0, $at), '', KIND_CONSTANT, substr($name, $at + 1)];
            }
            break;
        case ast\AST_CONST_DECL:
            foreach ($node->children as $c) {
                $out[] = [$ns, '', KIND_CONSTANT, $c->children['name']];
            }
            return;
    }
    foreach ($node->children as $child) {
        walk($child, $ns, $class, $out, $docProps);
    }
}

$root = rtrim($argv[1], '/');
while (($line = fgets(STDIN)) !== false) {
    $file = rtrim($line, "\n");
    if ($file === '') {
        continue;
    }
    try {
        $tree = ast\parse_file($file, 90);
    } catch (Throwable $e) {
        echo json_encode(['file' => $file, 'error' => $e->getMessage()]), "\n";
        continue;
    }
    $out = [];
    $docProps = [];
    $ns = '';
    walk($tree, $ns, '', $out, $docProps);
    echo json_encode(['file' => $file, 'decls' => $out, 'docProps' => (object) $docProps],
        JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE), "\n";
}
