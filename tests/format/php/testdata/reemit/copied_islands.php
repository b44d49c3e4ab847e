<div>
<?php
if ( ! is_array( $link_data ) ) {
	_doing_it_wrong(
		__METHOD__,
		sprintf(
			/* translators: %s: The argument. */
			__( 'The %s argument must be an array.' ),
			'<code>$link_data</code>'
		),
		'6.1.0'
	);
	die(
		'<h1>' . __( 'Configuration Error' ) . '</h1>' .
		'<p>' . sprintf(
			/* translators: %s: wp-config.php */
			__( 'Your %s file is empty.' ),
			'<code>wp-config.php</code>'
		) . '</p>'
	);
}
?>
<ul>
<?php
foreach ( get_post_types(
	array(
		'_builtin'   => false, // only ours
		'can_export' => true,
	),
	'objects'
) as $post_type ) :
	?>
<li><?php echo $post_type->name; ?></li>
<?php endforeach; ?>
</ul>
<?php
switch ( $action ) {

	/* Bulk actions */
	case 'delete':
		?>
	<form method="post">
		<?php wp_nonce_field( 'delete' ); ?>
	</form>
		<?php
		break;
}
?>
</div>
