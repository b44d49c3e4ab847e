<?php
use App\Model\Us
class Cart extends Base implements Countable, Ite
{
    use
    public function total()
    {
        $f = static function ($x) use ($a, $b
        global $rate, $ta
        try {} catch (Runt
    }
}
