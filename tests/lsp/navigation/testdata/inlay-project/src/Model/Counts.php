<?php
namespace App\Model;

trait Counts
{
}
