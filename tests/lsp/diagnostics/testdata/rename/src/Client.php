<?php
namespace Lib\Net;

class Client
{
    public function send(string $body): int
    {
        return 0;
    }
}
