// The shared precompiled headers are built with this empty source; the
// libraries reuse them and never link its object.
