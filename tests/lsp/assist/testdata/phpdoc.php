<?php
namespace App\Http;

use Lib\Net\Client as C;
use function Lib\helper;

class Controller
{
    /** */
    public function handle(C $client, int ...$ids): ?C
    {
        return null;
    }

    /** */
    private array $items = [];
}
