{% set title = 'Home' %}
{# @var user: {name: string, age: int} #}
<h1>{{ title |> upper }}</h1>
{% block main %}{% endblock %}
