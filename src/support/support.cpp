// Anchor for the support library.
