	<?php
class H {
    public string $x { get => 'a'; set { } }
    public int $y { final get; set; }
    public private(set) string $z { get => $this->z; }
    public protected(set) readonly int $r { get; }
    public $u { set => $value; }
}
