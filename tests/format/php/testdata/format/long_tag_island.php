<div>
<b><?php foo() ?></b>
<i><?php bar(); ?></i>
</div>
