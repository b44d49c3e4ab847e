<div>
<section>
<?php
$s = <<<EOT
  raw
    text
  EOT;
echo $s;
?>
</section>
</div>
