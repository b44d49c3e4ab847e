{% macro @card(title) %}<div>{{ title }}</div>{% endmacro %}
{% macro @list(items) %}{% for i in items %}{{ @card(i) }}{% endfor %}{% endmacro %}
