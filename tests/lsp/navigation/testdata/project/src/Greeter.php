<?php
namespace App;

use App\Util\Tool;

#[\Attribute]
class Marker
{
}

class Greeter
{
    public function __construct(private Tool $tool)
    {
    }

    #[Marker]
    public function speak(): string
    {
        $greeting = $this->tool->run();
        goto done;
        done:
        return $greeting . strlen('Greeter');
    }
}
