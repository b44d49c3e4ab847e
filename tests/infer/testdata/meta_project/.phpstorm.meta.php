<?php
namespace PHPSTORM_META {
  override(\app(0), map(['db' => \App\Db::class]));
  override(\App\Container::get(0), map(['App\Mailer' => \App\Mailer::class, 'db' => \App\Db::class]));
  override(\App\Factory::make(0), map(['mailer' => \App\Mailer::class]));
}
