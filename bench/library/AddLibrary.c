/* The native library the external-call benchmark loads: one function of two reals. */
__attribute__((visibility("default"))) double add(double a, double b) { return a + b; }
