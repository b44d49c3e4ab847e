{% extends "phpquenrix/base" %}
Stray {{ user.name }}
{% block body %}{% for item in items %}{{ item |> price(2) }}{% endfor %}{% @parent %}{% endblock %}
