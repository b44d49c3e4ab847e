	<?php
echo 1;
$a = ;
echo 2;
while ($x) { echo 3; 1 2; echo 4; }
