{# @var title: string #}
<html>{% block head %}<title>{{ title }}</title>{% endblock %}
{% block content %}{% endblock %}
{% set site = 'acme' %}
</html>
