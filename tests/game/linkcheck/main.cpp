// Linked with every object of one game library and the libraries it declares: a call into a
// folder it does not link (one above it) is left unresolved and this fails to build.
int main() { return 0; }
