{% if x %}
<p>{{ name }</p>
