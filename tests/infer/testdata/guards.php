<?php
if (!function_exists('Vendor\my_helper')) {
    return;
}
my_helper(1);
if (function_exists('a') && function_exists('b')) {
    a();
    b();
}
class C {
    public function run($o) {
        if (method_exists($this->client, 'send')) {
            $this->client->send();
        }
        $v = isset($o->$name) ? $o->$name : null;
        if (!property_exists($o, 'cache')) {
            throw new Exception();
        }
        return $o->cache ?? $this->fallback->value;
    }
}
