<?php
namespace App\Shapes;

class Unit
{
    public $label = '';

    public function label(): string
    {
        return $this->label;
    }
}
