/*
 * Runs one package build on a worker thread and reports to a window only through posted messages.
 * StartBuild hands the job to RunBuild, which builds with a throttled progress sink, records the
 * output's size on success and posts kBuildEndedMessage last. The window then calls FinishBuild to
 * join and close the thread.
 */
#include "build_job.h"

#include "embedded_images.h"
#include "file_io.h"
#include "package_writer.h"
#include "build_package.h"

namespace packager {
namespace {

// Posts only when the shown figure changes: a message per 1 MiB chunk of a
// large package would flood the window's queue for nothing.
class PostedProgress : public packaging::WriteProgress {
 public:
  explicit PostedProgress(HWND window) : window_(window) {}
  void Written(uint64_t done, uint64_t total) override {
    // For example, 512 MiB done of 1024 MiB gives 500; a zero total counts as complete.
    WPARAM scaled = total == 0 ? kProgressScale : static_cast<WPARAM>(done * kProgressScale / total);
    if (scaled == last_) return;
    last_ = scaled;
    PostMessageW(window_, kBuildProgressMessage, scaled, 0);
  }

 private:
  HWND window_;
  // Starts at a value that no figure up to kProgressScale equals, so the first report is posted.
  WPARAM last_ = static_cast<WPARAM>(-1);
};

DWORD WINAPI RunBuild(void* parameter) {
  BuildJob* job = static_cast<BuildJob*>(parameter);
  PostedProgress progress(job->window);
  job->succeeded =
      packaging::BuildPackage(job->options, packaging::EmbeddedImages(), &progress, &job->summary, &job->error);
  if (job->succeeded) {
    packaging::InputFile output;
    std::string ignored;
    if (output.Open(job->options.output, &ignored)) job->written = output.Size();
  }
  PostMessageW(job->window, kBuildEndedMessage, 0, 0);
  return 0;
}

}  // namespace

bool StartBuild(BuildJob* job) {
  job->thread = CreateThread(nullptr, 0, RunBuild, job, 0, nullptr);
  return job->thread != nullptr;
}

void FinishBuild(BuildJob* job) {
  WaitForSingleObject(job->thread, INFINITE);
  CloseHandle(job->thread);
  job->thread = nullptr;
}

}  // namespace packager
