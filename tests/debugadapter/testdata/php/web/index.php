<?php
$path = $_SERVER['REQUEST_URI'];
$greeting = "hello";
echo "$greeting $path\n";
