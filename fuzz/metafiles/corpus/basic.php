<?php
namespace PHPSTORM_META {
  override(\Foo::make(0), map(['b' => 'B|null', 'a' => \A::class]));
  expectedArguments(\setFlags(), 0, FLAG_A | FLAG_B);
  registerArgumentsSet('s', 'x');
  override(\Tessary::filter(), map(['upper' => ['return' => 'string', 'params' => ['s']]]));
}
