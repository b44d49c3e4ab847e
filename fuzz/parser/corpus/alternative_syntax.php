	<?php
if ($a): echo 1; elseif ($b): echo 2; else: echo 3; endif;
if ($a): endif;
while ($a): echo 1; endwhile;
for (;;): echo 1; endfor;
foreach ($a as $v): echo 1; echo 2; endforeach;
switch ($a): case 1: echo 1; endswitch;
switch ($a): ; default: endswitch;
declare(ticks=1): echo 1; enddeclare;
