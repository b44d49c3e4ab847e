<?php
foo(); // after
bar(); /* block */
baz();
