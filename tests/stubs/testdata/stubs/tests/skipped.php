<?php
function in_tests() {}
