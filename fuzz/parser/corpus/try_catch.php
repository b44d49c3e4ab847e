	<?php
try { a(); } catch (A $e) { } catch (B | \C\D $e) { } finally { b(); }
try { } catch (E) { }
try { } finally { }
