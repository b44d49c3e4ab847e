<?php
namespace App;

// helper() and LIMIT are the global ones: App declares neither. format()
// and App\WIDTH stay in App, declared or not.
const WIDTH = 80;
function format(): string { return helper() . LIMIT . WIDTH . limit; }
echo Helper(), format(), unknown();
