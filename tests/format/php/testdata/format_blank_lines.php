<?php
echo 1



?>
<p>x</p>
