<?php
namespace App;

use Lib\Tool;
use Lib\Unused;
use App\Models\Post;

class User extends Base
{
    /** @param Post $post */
    public function save($post): bool
    {
        $tool = new Tool();
        /** @var Missing $m */
        $m = $tool->make();
        echo strlen('x'), PHP_EOL, \App\LIMIT;
        each([]);
        array_is_list([]) && utf8_encode('x');
        return helper() && nope();
    }
}
