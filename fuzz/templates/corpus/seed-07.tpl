{% if x %}{{ y
{% bogus %}