<?php
$a = "é€😀";
b�c
