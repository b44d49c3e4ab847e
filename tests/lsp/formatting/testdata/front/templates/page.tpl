{% extends 'base' %}
{% block main %}
{{ title | }}{{ user. }}{{ ti }}
{% if user %}{% end
{% endblock %}
