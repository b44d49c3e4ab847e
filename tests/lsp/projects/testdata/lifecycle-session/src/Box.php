<?php
class Box {}
