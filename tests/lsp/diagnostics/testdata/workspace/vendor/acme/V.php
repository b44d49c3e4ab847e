<?php
function v() { return $nope; }
