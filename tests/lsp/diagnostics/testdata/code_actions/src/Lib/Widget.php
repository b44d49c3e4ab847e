<?php
namespace Lib;

class Widget
{
}
