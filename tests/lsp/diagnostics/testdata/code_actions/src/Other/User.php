<?php
namespace App\Other;

class User
{
}
