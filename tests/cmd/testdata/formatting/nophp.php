<div>
<p>x</p>
</div>
