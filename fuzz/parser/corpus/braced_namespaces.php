	<?php
namespace N { echo 1; }
namespace { echo 2; }
