<?php
namespace App;

/**
 * Keeps <b>users</b>.
 * @see User
 */
class Repo extends Base
{
    /** {@inheritdoc} */
    public function find($id, int ...$more): \App\User
    {
        return new User(); // a User
    }

    /** @deprecated use find() */
    public int $count = 0;
}
?>
<p>html after the code</p>
