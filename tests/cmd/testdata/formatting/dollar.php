<?php$a = 1;
