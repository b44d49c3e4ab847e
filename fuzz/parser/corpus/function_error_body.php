	<?php
function f(): void { $a = ; }
function g() {}
