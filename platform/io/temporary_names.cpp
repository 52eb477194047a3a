#include "temporary_names.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace tvx {
namespace {

constexpr int kSlots = 16;
constexpr std::size_t kPathBytes = 4096;

// A slot is in use when its first byte is not zero. Writes happen with the signals that remove
// names blocked, so the handler never sees a half-written path.
char names[kSlots][kPathBytes];

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

bool RememberTemporaryName(const std::string& path) {
  if (path.empty() || path.size() >= kPathBytes) return false;
  SignalsBlocked blocked;
  for (auto& slot : names) {
    if (slot[0] != '\0') continue;
    std::memcpy(slot, path.c_str(), path.size() + 1);
    return true;
  }
  return false;
}

void ForgetTemporaryName(const std::string& path) {
  SignalsBlocked blocked;
  for (auto& slot : names)
    if (slot[0] != '\0' && path == slot) slot[0] = '\0';
}

void RemoveTemporaryNames() {
  for (auto& slot : names)
    if (slot[0] != '\0') ::unlink(slot);
}

}  // namespace tvx
