{# @var $user, admin: {name: string, profile: Profile, k: Foo::class}
   @type Profile = {bio: string, avatar: Url}
   @type Pair<K, V> = {key: K, value: V}
   @type Loop = Loop | {a: int}
   @var loop: Loop
   // remark
#}
{{ user.name |> upper }} é😀 {% if a || b %}{{ @card(x) }}{% endif %}