<?php foo();
bar();
