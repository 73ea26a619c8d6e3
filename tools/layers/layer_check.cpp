// Linked with one layer library whole and the layers below it: building this
// program is the check; it does nothing when run.
int main() { return 0; }
