<?php
use App\User;

$u = new User();
\App\helper();
new \App\Nowhere();
