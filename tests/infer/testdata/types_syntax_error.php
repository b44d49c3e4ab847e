<?php
$a = 1;
function (
