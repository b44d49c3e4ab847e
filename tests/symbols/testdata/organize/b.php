<?php
namespace Acme { class Foo {} class Problem extends \Exception {} }
namespace Lib { class Foo {} class Gamma {} }
namespace App2 { class Bar {} }
