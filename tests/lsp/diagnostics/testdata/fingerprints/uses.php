<?php
use App\Box;
use App\Shape;
