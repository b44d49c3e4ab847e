<?php
namespace App;

class Deep extends Base {}
function str_contains($a, $b) {}
