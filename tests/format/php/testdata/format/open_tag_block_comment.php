<?php /* a
   b */ foo();
