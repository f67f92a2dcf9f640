// Anchor for the syntax library.
