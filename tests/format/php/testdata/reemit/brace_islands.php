<ul>
<?php foreach ($xs as $x) { ?>
<li><?= $x ?></li>
<?php } ?>
</ul>
