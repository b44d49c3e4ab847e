<div>
<?php if ($a): ?>
<p>
<b>x</b>
</p>
<?php else: ?>
<p>y</p>
<?php endif; ?>
</div>
