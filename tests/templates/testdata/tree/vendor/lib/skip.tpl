{% set hidden = 1 %}
