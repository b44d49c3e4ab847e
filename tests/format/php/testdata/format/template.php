<ul>
<?php foreach ($items as $item): ?>
    <li><?= $item ?></li>
<?php endforeach; ?>
</ul>
<?php if ($a) { ?>
<b>x</b>
<?php } ?>
