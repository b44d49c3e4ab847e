{% for row in rows %}{{ row }}{% endfor %}{% set count = rows |> length %}
