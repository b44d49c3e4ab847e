<?php
namespace Vendor;

class Thing {}
class Widget2 {}
