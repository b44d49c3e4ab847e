<?php
namespace PHPSTORM_META {
  override(\f(0), map(['lib' => 'string']));
  override(\f(1), map(['second' => 'bool']));
  override(\Tessary::filter(), map(['upper' => 'int', 'lower' => 'string']));
}
