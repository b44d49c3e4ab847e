<?php
// Every generated stub file is PHP syntax: token_get_all(..., TOKEN_PARSE)
// accepts it. (php -l would not: the files redeclare the built-ins.)
//
// Usage: php stubs_token_parse.php STUB_DIR

$dir = $argv[1] ?? '';
$files = glob(rtrim($dir, '/') . '/*/*.php') ?: [];
if (!$files) {
    fwrite(STDERR, "no stub files in '$dir'\n");
    exit(1);
}
$bad = 0;
foreach ($files as $file) {
    try {
        token_get_all(file_get_contents($file), TOKEN_PARSE);
    } catch (ParseError $e) {
        fwrite(STDERR, "$file:{$e->getLine()}: {$e->getMessage()}\n");
        $bad++;
    }
}
printf("%d files, %d rejected\n", count($files), $bad);
exit($bad ? 1 : 0);
