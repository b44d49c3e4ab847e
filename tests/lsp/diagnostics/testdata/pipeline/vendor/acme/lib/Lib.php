<?php
new Missing();
