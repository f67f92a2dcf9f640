// Anchor for the parser library.
