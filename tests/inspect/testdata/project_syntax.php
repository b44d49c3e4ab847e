<?php
new \App\Nowhere(
