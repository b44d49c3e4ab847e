<?php
$r = $x |> trim(...) |> strlen(...);
$x . $y |> f(...);
$x |> $f == $y;
$x || $y |> $f;
