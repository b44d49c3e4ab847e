<?php
namespace app\MODELS\Casts;

class Json {}
