<?php
function f() {
    interface I {}
}
function (
