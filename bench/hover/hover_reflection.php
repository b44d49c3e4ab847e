<?php
// Prints, one JSON object a line, what Reflection knows of the public
// methods declared by the classes under the given directories (class names
// from their paths below the library root) and of PHP's built-in functions.
//   php hover_reflection.php LIBRARY_ROOT DIR...
$root = rtrim($argv[1], '/');
spl_autoload_register(function (string $class) use ($root): void {
    $file = $root . '/' . str_replace('\\', '/', $class) . '.php';
    if (is_file($file)) {
        require_once $file;
    }
});
set_error_handler(fn () => true);

function type_text(?ReflectionType $t): ?string
{
    return $t === null ? null : (string) $t;
}

function params_of(ReflectionFunctionAbstract $f): array
{
    $out = [];
    foreach ($f->getParameters() as $p) {
        $out[] = ['name' => $p->getName(), 'type' => type_text($p->getType())];
    }
    return $out;
}

foreach (array_slice($argv, 2) as $dir) {
    $it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($dir, FilesystemIterator::SKIP_DOTS));
    foreach ($it as $file) {
        $path = $file->getPathname();
        if (!str_ends_with($path, '.php') || str_contains($path, '/Tests/') || str_contains($path, '/Resources/')) {
            continue;
        }
        $class = str_replace('/', '\\', substr($path, strlen($root) + 1, -4));
        try {
            if (!class_exists($class) && !interface_exists($class) && !trait_exists($class) && !enum_exists($class)) {
                continue;
            }
            $rc = new ReflectionClass($class);
        } catch (Throwable $e) {
            continue;
        }
        if ($rc->isTrait() || $rc->getName() !== $class) {
            continue;
        }
        foreach ($rc->getMethods(ReflectionMethod::IS_PUBLIC) as $m) {
            if ($m->getDeclaringClass()->getName() !== $class || str_starts_with($m->getName(), '__')) {
                continue;
            }
            echo json_encode(['kind' => 'method', 'class' => $class, 'method' => $m->getName(),
                'params' => params_of($m), 'return' => type_text($m->getReturnType())]), "\n";
        }
    }
}
foreach (get_defined_functions()['internal'] as $name) {
    $f = new ReflectionFunction($name);
    echo json_encode(['kind' => 'function', 'function' => $f->getName(), 'params' => params_of($f),
        'return' => type_text($f->getReturnType() ?? $f->getTentativeReturnType())]), "\n";
}
