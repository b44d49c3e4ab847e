<?php
namespace {

function locale_get_default(): string {}

function locale_get_display_name(string $locale, ?string $displayLocale = null): string|false {}

function locale_() {}

function collator_create(string $locale): ?Collator {}

class Collator
{
}
}
