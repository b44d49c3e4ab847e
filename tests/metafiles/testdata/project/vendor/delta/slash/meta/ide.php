<?php
namespace PHPSTORM_META { registerArgumentsSet('modes', 'r', 'w'); }
