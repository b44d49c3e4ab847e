{% extends 'cycle/b' %}{% set fromA = 1 %}
