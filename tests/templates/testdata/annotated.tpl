{# @var $user, admin: {name: string, Nick: string, profile: Profile}
   @type Profile = {bio: string, avatar: Url}
   @type Pair<K, V> = {key: K, value: V}
   @type Loop = Loop
   @var loop: Loop
   @variable glued: int
   @VAR count: int
   // remark after the declaration
#}
<p>{{ user.name |> upper }} é😀 {{ 'it' ~ 1.5 }}</p>{% if a || b %}{{ @card(x) }}{% endif %}
