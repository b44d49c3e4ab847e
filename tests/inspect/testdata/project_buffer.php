<?php
namespace App;

class User extends Gone
{
}
new Base();
