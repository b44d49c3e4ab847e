	<?php
trait T {
    use U, V;
    use W {
        foo as protected bar;
        W::baz insteadof U, V;
        x as list;
        y as private;
        U::z as public zz;
    }
    use X {}
    #[Dropped] use Y;
}
