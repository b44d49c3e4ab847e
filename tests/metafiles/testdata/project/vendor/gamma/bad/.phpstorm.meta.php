<?php
namespace PHPSTORM_META { expectedArguments(\beta(), 0, 'on', 'off'); }
