<?php
namespace App;

require __DIR__ . '/c.php';

class Base {}
