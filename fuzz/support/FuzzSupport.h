#pragma once

// What the fuzz targets share: the check that ends a run, a reader of the input's bytes, and the
// writing of committed seeds (with KV_FUZZ_WRITE_SEEDS=<folder> a target writes the seed files it
// makes into the folder and ends).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

// A broken invariant is a finding: the run ends here (saying where) with the input written out.
inline void Require(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

// Takes the input's bytes in order; past the end every byte reads as 0 and every run as empty.
struct SReader {
  const std::uint8_t* p;
  std::size_t n;

  std::uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  // `count` bytes as a big-endian number.
  std::uint32_t Bytes(int count) {
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = v << 8 | Byte();
    return v;
  }
  // The next `count` bytes (fewer at the end) as a container of bytes or chars.
  template <class T = std::vector<std::uint8_t>>
  T Take(std::size_t count) {
    count = std::min(count, n);
    T out(p, p + count);
    p += count;
    n -= count;
    return out;
  }
};

// For a target that keeps a fixture across inputs (built once: too costly per input): the fixture
// allocates in one input and frees in a later one, which libFuzzer's leak check after each input
// would take for leaks and run nearly every input again. Called from LLVMFuzzerInitialize, this
// turns that check off; leaks are still looked for when the process ends.
inline void WithoutLeakChecksPerInput(int* argc, char*** argv) {
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  static char flag[] = "-detect_leaks=0";
  args.insert(args.begin() + 1, flag);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

// Called from LLVMFuzzerInitialize: inputs of at most `length` bytes unless the command line
// asks for another length (for a target whose inputs cost time in proportion to their length; a
// longer seed is cut to the length).
inline void WithMaxLength(int* argc, char*** argv, std::size_t length) {
  for (int i = 1; i < *argc; ++i)
    if (std::string((*argv)[i]).rfind("-max_len=", 0) == 0) return;
  static std::vector<char*> args;
  static std::string flag;
  flag = "-max_len=" + std::to_string(length);
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, flag.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

// Writes one seed file into the folder, or ends the process.
template <class T>
void WriteSeed(const char* folder, const std::string& name, const T& bytes) {
  const std::string path = std::string(folder) + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Require(f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  std::fclose(f);
}

// Called from LLVMFuzzerInitialize: with KV_FUZZ_WRITE_SEEDS=<folder> runs `write` on the folder
// and ends the process; else returns.
template <class F>
void WriteSeedsWhenAsked(F write) {
  if (const char* folder = std::getenv("KV_FUZZ_WRITE_SEEDS")) {
    write(folder);
    std::exit(0);
  }
}

}  // namespace fuzz
