#include "base/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace kessalo {

namespace {

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(code, buffer, sizeof(buffer));
  return reinterpret_cast<const char*>(buffer);
}

// Match data and JIT stack are per thread so that one compiled pattern can
// be searched concurrently and no search allocates. They are released when
// their thread ends through the platform, not by a thread_local object's
// destructor: MinGW-w64 frees the storage of such objects before their
// destructors run, which read freed memory and crashed worker threads.
struct ThreadMatchState {
  pcre2_match_data* data = pcre2_match_data_create(RegexMatch::kMaxGroups, nullptr);
  pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);

  ThreadMatchState() { pcre2_jit_stack_assign(context, nullptr, stack); }
  ~ThreadMatchState() {
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(stack);
    pcre2_match_data_free(data);
  }
};

ThreadMatchState& thread_state() {
  thread_local ThreadMatchState* state = nullptr;  // trivially destructible
  if (state == nullptr) {
    state = new ThreadMatchState;
    platform::at_thread_exit([](void* s) { delete static_cast<ThreadMatchState*>(s); }, state);
  }
  return *state;
}

}  // namespace

Regex::Regex(std::string_view pattern, RegexOptions options) {
  uint32_t flags = 0;
  if (options.caseless) flags |= PCRE2_CASELESS;
  if (options.anchored) flags |= PCRE2_ANCHORED;
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                        flags, &error, &offset, nullptr);
  if (!code_) {
    throw std::invalid_argument("invalid pattern at offset " + std::to_string(offset) +
                                ": " + pcre2_message(error));
  }
  // JIT is an optimisation only; the interpreter is used where it fails.
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Regex::~Regex() { pcre2_code_free(code_); }

bool Regex::search(std::string_view subject, RegexMatch* match, size_t start) const {
  ThreadMatchState& state = thread_state();
  if (subject.data() == nullptr) subject = std::string_view("", 0);
  int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                       subject.size(), start, 0, state.data, state.context);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) {
    // Resource limits on pathological input count as no match rather than
    // ending the scan of a whole log.
    return false;
  }
  if (match) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data);
    uint32_t pairs = pcre2_get_ovector_count(state.data);
    uint32_t capture_count = 0;
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &capture_count);
    size_t count = std::min<size_t>({capture_count + 1, pairs, RegexMatch::kMaxGroups});
    match->group_count = count;
    for (size_t i = 0; i < count; ++i) {
      PCRE2_SIZE begin = ovector[2 * i];
      PCRE2_SIZE end = ovector[2 * i + 1];
      match->groups[i] = (begin == PCRE2_UNSET)
                             ? std::string_view()
                             : subject.substr(begin, end - begin);
    }
  }
  return true;
}

size_t Regex::group(std::string_view name) const {
  std::string key(name);
  int number = pcre2_substring_number_from_name(code_, reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  if (number < 0) throw std::invalid_argument("unknown group " + key);
  return static_cast<size_t>(number);
}

}  // namespace kessalo
