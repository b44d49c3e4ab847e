<?php

test('adds numbers', function () {
    expect(1 + 1)->toBe(2);
});

it('works', fn () => true);

describe('group', function () {
    it('nests', function () {
    });
});
