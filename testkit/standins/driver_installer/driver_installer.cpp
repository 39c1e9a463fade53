// Stand-in for the driver package installer ("dpinst.exe"), carried in the
// test and demo builds in place of the real one. Placeholder: does nothing
// yet and succeeds.
int main() { return 0; }
