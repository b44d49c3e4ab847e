{% extends 'cycle/a' %}{% set fromB = 1 %}
