<?php /* file */
foo();
/* a
   b */
bar();
