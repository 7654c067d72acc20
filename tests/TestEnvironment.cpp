// What every test program and the runner children it starts run with: no display, no sound card, and the
// sanitizers' options (the test programs set them themselves, so a test started alone runs as CTest runs it).
#include <cstdlib>

#ifndef RUNNER_SOURCE_DIR
#error "RUNNER_SOURCE_DIR must name the source tree"
#endif

// The leak checker does not take thread-local storage as roots: its walk of the dynamic thread-local storage
// of the libraries the GL driver loads crashes its tracer at some processes' exit. What the dynamic loader
// keeps of loaded libraries is then reachable only through that storage, hence its two suppressions.
#define RUNNER_TEST_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:strict_string_checks=1"
// The test programs also look for stack use after return; the runner children go without (its fake stacks
// would slow every game the tests play).
#define RUNNER_TEST_UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1"
#define RUNNER_TEST_LSAN_OPTIONS \
  "suppressions=" RUNNER_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0:use_tls=0"

extern "C" {
const char* __asan_default_options() { return RUNNER_TEST_ASAN_OPTIONS ":detect_stack_use_after_return=1"; }
const char* __ubsan_default_options() { return RUNNER_TEST_UBSAN_OPTIONS; }
const char* __lsan_default_options() { return RUNNER_TEST_LSAN_OPTIONS; }
}

namespace {

// A variable the person running the tests set stays as they set it.
struct TestEnvironment {
  TestEnvironment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_CONF", RUNNER_SOURCE_DIR "/tests/fixtures/sound/alsoft-null.conf", 0);
    setenv("ASAN_OPTIONS", RUNNER_TEST_ASAN_OPTIONS, 0);
    setenv("UBSAN_OPTIONS", RUNNER_TEST_UBSAN_OPTIONS, 0);
    setenv("LSAN_OPTIONS", RUNNER_TEST_LSAN_OPTIONS, 0);
  }
};

const TestEnvironment g_TestEnvironment;

}  // namespace
