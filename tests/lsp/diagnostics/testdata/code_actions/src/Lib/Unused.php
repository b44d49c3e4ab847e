<?php
namespace Lib;

class Unused
{
}
