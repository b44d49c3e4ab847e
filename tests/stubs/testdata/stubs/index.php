<?php
function in_index() {}
