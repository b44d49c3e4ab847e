	<?php
f();
f(1, ...$a, name: 2,);
#[Attr(1, b: 2)] function g() {}
