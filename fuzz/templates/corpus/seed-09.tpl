{% extends "layouts/base" %}
{% import "macros/forms" as forms %}
{% from 'macros/cards' import @card, @list %}
{% use "macros/traits" %}
{% block content %}
  {% for item in items %}{{ @card(item.title) }}{% endfor %}
  {% include 'partials/header' %}
  {{ user.name |> upper }}
{% endblock %}
