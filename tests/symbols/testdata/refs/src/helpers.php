<?php
// Global helpers that namespaced code calls unqualified.
const LIMIT = 10;
function helper(): int { return LIMIT; }
