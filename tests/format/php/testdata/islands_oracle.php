<?php
// PHP's own opening and closing tags of each file of a list, in the format
// of `phpq-dump php-islands`: "== N" before the islands of the N-th file,
// "skip" for a file whose tags the formatter's scanner does not follow
// (heredoc and nowdoc bodies, backtick strings, __halt_compiler).
$paths = file($argv[1], FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
foreach ($paths as $i => $path) {
    $text = (string) file_get_contents($path);
    $tokens = @token_get_all($text);
    $skip = false;
    $lines = [];
    $pos = 0;
    $open = -1;
    $kind = '';
    foreach ($tokens as $token) {
        if (is_array($token)) {
            [$id, $bytes] = $token;
        } else {
            $id = null;
            $bytes = $token;
        }
        if ($id === T_START_HEREDOC || $bytes === '`' || $id === T_HALT_COMPILER) {
            $skip = true;
            break;
        }
        if ($id === T_OPEN_TAG || $id === T_OPEN_TAG_WITH_ECHO) {
            $open = $pos;
            $kind = $id === T_OPEN_TAG ? 'php' : 'echo';
        } elseif ($id === T_CLOSE_TAG) {
            $lines[] = sprintf('{"open":%d,"tag":"%s","close":%d}', $open, $kind, $pos);
            $open = -1;
        }
        $pos += strlen($bytes);
    }
    if (!$skip && $open >= 0) {
        $lines[] = sprintf('{"open":%d,"tag":"%s","close":-1}', $open, $kind);
    }
    echo "== $i\n";
    echo $skip ? "skip\n" : implode('', array_map(fn ($l) => "$l\n", $lines));
}
