<?php
// Prints, for every file named on stdin, each class, function and constant
// name of its code as PHP's compiler resolves it, in tree order:
// "file\tkind\tname" per name, then "file\tend". Unqualified functions and
// constants without an import print the namespaced name PHP tries first.
// A file that does not parse prints "file\terror".

use ast\flags;

const SPECIAL = ['self', 'parent', 'static', 'int', 'float', 'bool', 'string', 'true', 'false',
    'null', 'void', 'never', 'mixed', 'iterable', 'object', 'array', 'callable'];

final class Resolver {
    public string $ns = '';
    public array $classes = [];
    public array $functions = [];
    public array $consts = [];
    public array $out = [];

    public function qualify(string $name): string {
        return $this->ns === '' ? $name : $this->ns . '\\' . $name;
    }

    public function viaClassImports(string $name): string {
        $slash = strpos($name, '\\');
        $first = strtolower($slash === false ? $name : substr($name, 0, $slash));
        if (isset($this->classes[$first])) {
            return $this->classes[$first] . ($slash === false ? '' : substr($name, $slash));
        }
        return $this->qualify($name);
    }

    public function resolve(ast\Node $n, string $kind): string {
        $name = $n->children['name'];
        if ($n->flags === flags\NAME_FQ) return $name;
        if ($n->flags === flags\NAME_RELATIVE) return $this->qualify($name);
        if ($kind === 'class') {
            if (in_array(strtolower($name), SPECIAL, true)) return strtolower($name);
            return $this->viaClassImports($name);
        }
        if (strpos($name, '\\') !== false) return $this->viaClassImports($name);
        if ($kind === 'function') {
            return $this->functions[strtolower($name)] ?? $this->qualify($name);
        }
        if (in_array(strtolower($name), ['true', 'false', 'null'], true)) return strtolower($name);
        return $this->consts[$name] ?? $this->qualify($name);
    }

    public function import(int $type, string $name, ?string $alias): void {
        $alias ??= substr($name, (strrpos($name, '\\') === false ? -1 : strrpos($name, '\\')) + 1);
        if ($type === flags\USE_FUNCTION) {
            $this->functions[strtolower($alias)] = $name;
        } elseif ($type === flags\USE_CONST) {
            $this->consts[$alias] = $name;
        } else {
            $this->classes[strtolower($alias)] = $name;
        }
    }

    public function key(string $kind, string $name): string {
        if ($kind === 'const') {
            $slash = strrpos($name, '\\');
            return $slash === false ? $name : strtolower(substr($name, 0, $slash)) . substr($name, $slash);
        }
        return strtolower($name);
    }

    public function visit($node, string $kind = 'class'): void {
        if (!$node instanceof ast\Node) {
            if (is_array($node)) foreach ($node as $c) $this->visit($c);
            return;
        }
        switch ($node->kind) {
            case ast\AST_NAMESPACE:
                $this->ns = $node->children['name'] ?? '';
                $this->classes = $this->functions = $this->consts = [];
                if ($node->children['stmts'] !== null) {
                    $this->visit($node->children['stmts']);
                    $this->ns = '';
                    $this->classes = $this->functions = $this->consts = [];
                }
                return;
            case ast\AST_USE:
                foreach ($node->children as $elem) {
                    $this->import($node->flags, $elem->children['name'], $elem->children['alias']);
                }
                return;
            case ast\AST_GROUP_USE:
                $prefix = $node->children['prefix'];
                foreach ($node->children['uses']->children as $elem) {
                    $this->import($elem->flags ?: $node->flags,
                        $prefix . '\\' . $elem->children['name'], $elem->children['alias']);
                }
                return;
            case ast\AST_NAME:
                $resolved = $this->resolve($node, $kind);
                $this->out[] = $kind . "\t" . $this->key($kind, $resolved);
                return;
            case ast\AST_CALL:
                $this->visit($node->children['expr'], 'function');
                $this->visit($node->children['args']);
                return;
            case ast\AST_CONST:
                $this->visit($node->children['name'], 'const');
                return;
        }
        foreach ($node->children as $child) $this->visit($child);
    }
}

while (($file = fgets(STDIN)) !== false) {
    $file = rtrim($file, "\n");
    try {
        $tree = ast\parse_file($file, 90);
    } catch (Throwable $e) {
        echo "$file\terror\n";
        continue;
    }
    $r = new Resolver();
    $r->visit($tree);
    foreach ($r->out as $line) echo "$file\t$line\n";
    echo "$file\tend\n";
}
