<?php
// Prints, one JSON object a line, the parameter names Reflection gives for
// the calls signature help is checked on: the public methods the classes
// under the given directories declare (class names from their paths below
// the library root), the constructor `new` calls of each class PHP can
// instantiate (null when it has none), and PHP's built-in functions.
//   php signature_reflection.php LIBRARY_ROOT DIR...
$root = rtrim($argv[1], '/');
// Debian's packages register their own class maps; the path rule covers the
// rest.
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
set_error_handler(fn () => true);

function names_of(ReflectionFunctionAbstract $f): array
{
    return array_map(fn (ReflectionParameter $p) => $p->getName(), $f->getParameters());
}

foreach (array_slice($argv, 2) as $dir) {
    $it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($dir, FilesystemIterator::SKIP_DOTS));
    $paths = [];
    foreach ($it as $file) {
        $paths[] = $file->getPathname();
    }
    sort($paths);
    foreach ($paths as $path) {
        if (!str_ends_with($path, '.php') || str_contains($path, '/Tests/') || str_contains($path, '/Resources/')) {
            continue;
        }
        $class = str_replace('/', '\\', substr($path, strlen($root) + 1, -4));
        try {
            if (!class_exists($class) && !interface_exists($class) && !enum_exists($class)) {
                continue;
            }
            $rc = new ReflectionClass($class);
        } catch (Throwable $e) {
            continue;
        }
        if ($rc->getName() !== $class) {
            continue;
        }
        foreach ($rc->getMethods(ReflectionMethod::IS_PUBLIC) as $m) {
            if ($m->getDeclaringClass()->getName() !== $class || str_starts_with($m->getName(), '__')) {
                continue;
            }
            echo json_encode(['kind' => 'method', 'class' => $class, 'method' => $m->getName(),
                'static' => $m->isStatic(), 'params' => names_of($m)]), "\n";
        }
        if ($rc->isInstantiable()) {
            $ctor = $rc->getConstructor();
            echo json_encode(['kind' => 'new', 'class' => $class,
                'params' => $ctor === null ? null : names_of($ctor)]), "\n";
        }
    }
}
foreach (get_defined_functions()['internal'] as $name) {
    echo json_encode(['kind' => 'function', 'function' => $name,
        'params' => names_of(new ReflectionFunction($name))]), "\n";
}
