{% extends 'layouts/base' %}{% block content %}Hi {{ name }}{% endblock %}
