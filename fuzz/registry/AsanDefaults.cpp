// The address checker's defaults for the settings targets (ASAN_OPTIONS still overrides them).
// An input makes thousands of small allocations (every key path, value and parse of the file), and
// with the defaults each records a 30-frame stack and every freed block waits in a 256 MB
// quarantine, whose recycling and fresh pages cost more than the store's work. Kept: a freed block
// still waits behind 32 MB of later frees (far more than one input frees, so a use after free
// within an input is still caught), and reports show 10 frames of where a block was allocated and
// freed.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=32:malloc_context_size=10";
}
