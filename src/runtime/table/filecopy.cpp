/*
 * Runs the platform's file copy inside the runtime's retry loop and reports a failed step as a
 * runtime error naming the program's own file. copyFile marks the error as retryable and
 * defaultable; each attempt restarts the count and the whole copy, and on failure describe() fills
 * in the codes and the file name.
 */
#include "runtime/table/filecopy.h"

#include "platform/file.h"
#include "runtime/runtime.h"

namespace rt {

namespace {

// The error of the step that failed, as the program names its files.
void describe(ErrorInfo& e, platform::Copy step, int err, std::string_view from,
              std::string_view to) {
  struct Step {
    int genCode, subCode;
    const char* what;
    bool source;
  };
  // The failed step picks the codes and which name is reported: an open or read failure names the
  // source, a create or write failure (or any other step) names the target.
  Step s = step == platform::Copy::OpenSource     ? Step{gen::OPEN, 2011, "Open error", true}
           : step == platform::Copy::CreateTarget ? Step{gen::CREATE, 2012, "Create error", false}
           : step == platform::Copy::Read         ? Step{gen::READ, 2015, "Read error", true}
                                                  : Step{gen::WRITE, 2016, "Write error", false};
  e.genCode = s.genCode;
  e.subCode = s.subCode;
  e.description = s.what;
  e.fileName = Bytes(s.source ? from : to);
  e.osCode = err;
}

}  // namespace

int64_t copyFile(Runtime& rt, const std::string& fromHost, const std::string& toHost,
                 std::string_view fromName, std::string_view toName) {
  ErrorInfo info;
  info.subSystem = "BASE";
  info.operation = "COPY FILE";
  info.canRetry = true;
  info.canDefault = true;
  int64_t total = 0;
  // The platform's copy is all or nothing; a retry starts it again.
  bool done = rt.retrying(info, [&](ErrorInfo& e) {
    // Reset on each attempt, so a retried copy does not add to the bytes the failed one counted;
    // the callback counts each chunk and hands it back unchanged.
    total = 0;
    int err = 0;
    platform::Copy step = platform::copyFile(fromHost, toHost, err, [&](std::string_view b) {
      total += static_cast<int64_t>(b.size());
      return std::string(b);
    });
    if (step == platform::Copy::Done) return true;
    describe(e, step, err, fromName, toName);
    return false;
  });
  return done ? total : -1;
}

}  // namespace rt
