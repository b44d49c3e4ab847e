<html>
<body>
<p>Short text</p>
<div></div>
<ul>
<li>one
<li>two
</ul>
<img src="a.png">
<br/>
<div
class="a"
id="b">
<span>x</span>
</div>
</body>
</html>
