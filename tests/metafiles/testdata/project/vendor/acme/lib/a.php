<?php
namespace PHPSTORM_META { override(\a(0), map(['x' => 'int'])); }
