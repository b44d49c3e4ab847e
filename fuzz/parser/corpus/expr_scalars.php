<?php
42; 0x1F; 0b11; 0o17; 1_000; 1.5; 1e3; .5;
__LINE__; __FILE__; __DIR__; __TRAIT__; __METHOD__; __FUNCTION__; __NAMESPACE__; __CLASS__;
'it\'s'; "plain";
<<<EOT
EOT;
<<<EOT
  text
  EOT;
<<<'EOT'
  raw $x
  EOT;
