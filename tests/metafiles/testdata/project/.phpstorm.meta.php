<?php
namespace PHPSTORM_META {
  override(\f(0), map(['root' => 'int']));
  override(\Tessary::filter(), map(['Upper' => 'string']));
}
