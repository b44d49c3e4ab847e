<?php
// Prints, for each given file, one `phpq-dump lookups` inline-html query
// with the byte ranges of PHP's own T_INLINE_HTML tokens.
//
// Usage: php inline_html_tokens.php FILE... > queries.jsonl

declare(strict_types=1);

for ($a = 1; $a < $argc; $a++) {
    $text = (string) file_get_contents($argv[$a]);
    $ranges = [];
    $offset = 0;
    foreach (token_get_all($text) as $t) {
        $bytes = is_array($t) ? $t[1] : $t;
        if (is_array($t) && $t[0] === T_INLINE_HTML) {
            $ranges[] = [$offset, $offset + strlen($bytes)];
        }
        $offset += strlen($bytes);
    }
    echo json_encode(['op' => 'inline-html', 'file' => $argv[$a], 'want' => $ranges],
        JSON_UNESCAPED_SLASHES), "\n";
}
