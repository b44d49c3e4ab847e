<?php
// TODO: ship it
function a() { return $missing; }
