{% extends "phpquenrix/base" %}
Stray text {{ user.name }}
{% block body %}
  {% for item in items %}{{ item |> price(2) |> nosuch }}{% endfor %}
  {{ 😀 missing }} {{ unknownfn(1) }}
  {% panel %}{% @parent %}
{% endblock %}
{% endif %}
{% if user %}
