<?php
echo 1 // keep
?>
<p>x</p>
<?php echo 2 # hash ?>
<?php echo "http://x" ?>
