// Anchor for the lexer library.
