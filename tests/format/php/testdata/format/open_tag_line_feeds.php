<?php


foo();
