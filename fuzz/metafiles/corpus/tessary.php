<?php
namespace PHPSTORM_META {
  registerArgumentsSet('modes', 'r', 'w', \Mode::APPEND);
  expectedArguments(\fopen(), 1, argumentsSet('modes'), literal('x'));
  override(\Container::get(0), map(['' => '@', 'log' => \Psr\Log\LoggerInterface::class]));
  override(\Tessary::function(), map([
    'pad' => ['return' => 'string', 'params' => [['str'], ['n', '1']], 'variadic' => TRUE],
  ]));
  override(\Tessary::directive(), map([
    'if' => ['syntax' => '{% if %}', 'closer' => 'endif', 'has_branch' => true, 'branch' => 'else'],
  ]));
}
