// Anchor for the xml library.
