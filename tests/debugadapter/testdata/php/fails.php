<?php
function fail($why)
{
    throw new RuntimeException("broken: $why");
}
fail("on purpose");
