<?php
"a $b c";
"$b";
"$a[0] $a[12] $a[key] $a[$k] $a[-5] $a[-0x5] $a[0x1A] $a[01] $a[-01]";
"$o->p $o->p->q";
"${name} ${name[1]} ${$x}";
"{$o->m()} {$a['k']} {$c::$p}";
<<<EOT
  line $a
  {$b}
  EOT;
`ls $dir`;
``;
`ls`;
