// Stand-in for the vendor's container tool ("FlsTool.exe"), carried in the
// test and demo builds in place of the real one. Placeholder: does nothing
// yet and succeeds.
int main() { return 0; }
