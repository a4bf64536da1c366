// Nothing of its own: the target exists so that its precompiled header is made once, with the options of the
// libraries that take it over.
