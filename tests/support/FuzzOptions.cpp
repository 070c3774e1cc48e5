// Sanitizer settings every libFuzzer program starts with; ASAN_OPTIONS still
// overrides them.
//
// Qt's libraries are built without frame pointers, so the fast unwinder that
// records where each block was allocated walks through their frames on a
// register that holds data: nearly every Qt allocation then leaves a stack of
// data words never seen before, which the sanitizer keeps for the rest of the
// run (a long run of fuzz_receive_reply grew by hundreds of megabytes so).
// Unwinding by the unwind tables costs speed, but records the true stacks,
// and only as many as there are; reports then show where a block came from.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
