<?php
function make() { return new Missing(); }
$x = 1;
/** @phpstan-ignore-next-line */
include $path;
include $other;
/** @phpstan-ignore-next-line */
?>
<p><?phpx
<?php
$s = "<?phpy";
