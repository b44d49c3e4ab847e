<div>
<script type="text/template">
  <b>keep   this</b>   <?php if ($a): ?>
     <i>as is</i>
<?php endif; ?>
      </script>
<pre>
  a   b
    <?= $c ?>  </pre>
<textarea>  x
y  </textarea>
<style>
a{color:red}
</style>
<script>
var a=1;
</script>
</div>
