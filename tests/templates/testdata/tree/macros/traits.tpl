{% block sidebar %}{% endblock %}{% macro @side() %}{% endmacro %}
