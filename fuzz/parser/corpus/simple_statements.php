	<?php
echo 1, 2;
print 3;
return;
global $a, $b;
static $s, $t = 1;
unset($a, $b,);
goto end;
end:
;
throw $e;
$a;
{ echo 1; }
?>
<b>html</b>
<?php __halt_compiler(); rest of file
