#include "platform/mapping.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// A page of a mapping that lies past the file's end raises SIGBUS when
// touched. copyOut() arms a jump for its own thread; a SIGBUS anywhere else
// goes to whoever handled it before us.
thread_local sigjmp_buf* tGuard = nullptr;
struct sigaction gPrevious;

void onBus(int sig, siginfo_t* info, void* ctx) {
  if (sigjmp_buf* g = tGuard) {
    tGuard = nullptr;
    siglongjmp(*g, 1);
  }
  if (gPrevious.sa_flags & SA_SIGINFO) {
    if (gPrevious.sa_sigaction) {
      gPrevious.sa_sigaction(sig, info, ctx);
      return;
    }
  } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(sig);
    return;
  }
  // Returning re-runs the faulting access, which now kills as it should.
  ::signal(SIGBUS, SIG_DFL);
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onBus;
    // NODEFER: the jump out of the handler leaves SIGBUS unblocked without a
    // mask save in every copyOut().
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &gPrevious);
  });
}

}  // namespace

Mapping::~Mapping() {
  unmap();
}

bool Mapping::map(int fd, uint64_t span) {
  unmap();
  installHandler();
  void* p = ::mmap(nullptr, span, PROT_READ, MAP_SHARED | MAP_NORESERVE, fd, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<char*>(p);
  span_ = span;
  return true;
}

void Mapping::unmap() {
  if (data_) ::munmap(data_, span_);
  data_ = nullptr;
  span_ = 0;
}

bool Mapping::copyOut(uint64_t off, void* dst, size_t n) const {
  if (!data_ || off > span_ || n > span_ - off) return false;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0)) return false;
  tGuard = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, data_ + off, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tGuard = nullptr;
  return true;
}

}  // namespace platform
