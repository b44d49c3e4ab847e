<?php
function incl_func() {}
