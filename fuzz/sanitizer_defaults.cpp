// Sanitizer defaults linked into every fuzz target.
//
// The targets use the shared AddressSanitizer runtime (the modules under test need it), and
// libFuzzer puts libstdc++ ahead of it in the program's library list. libstdc++ defines no
// allocation function, so the runtime still serves every malloc; the start-up check of the
// order would refuse to run all the same.
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }
