<?php
function g() {}
