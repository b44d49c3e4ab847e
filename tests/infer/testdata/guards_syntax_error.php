<?php
if (function_exists("f")) { f(); }
isset($o->p);
function (
