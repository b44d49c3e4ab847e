{% set brand = 'acme' %}<h1>{{ brand }} {{ title }}</h1>
