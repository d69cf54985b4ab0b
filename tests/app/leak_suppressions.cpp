// Under LeakSanitizer: Qt keeps a few objects of its GUI and platform plugin
// alive to the end of the process on purpose; those are not our leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5Core.so\n"
           "leak:libQt5Gui.so\n"
           "leak:libqoffscreen.so\n";
}
