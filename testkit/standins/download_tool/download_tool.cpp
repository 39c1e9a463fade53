// Stand-in for the vendor's flash tool ("DownloadTool.exe"), carried in the
// test and demo builds in place of the real one. A console program: the
// updater reads its standard output through a pipe. For now it prints
// nothing and succeeds; the scripted behaviour comes with the update stage.
int main() { return 0; }
