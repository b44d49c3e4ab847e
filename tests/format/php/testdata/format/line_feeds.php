<?php
foo();
bar();

baz();



qux(); // c


quux();
