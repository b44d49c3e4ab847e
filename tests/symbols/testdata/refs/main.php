<?php
use App\Person;
use App\Robot;

$p = new Person('Ann');
Person::hello();
Robot::hello();
App\Greets::hello();
Person::$count++;
function make(): ?Person { return null; }
