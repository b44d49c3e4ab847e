{% macro @input(name, value = '') %}<input name="{{ name }}" value="{{ value }}">{% endmacro %}
