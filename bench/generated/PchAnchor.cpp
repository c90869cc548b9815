// Compiles the precompiled header that the generated benchmark modules reuse.
