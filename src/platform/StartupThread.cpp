/*
 * Runs a callable on a pthread with its own stack size, waits for it and brings the text of an
 * exception back in a struct on the caller's stack. Either kind of failure ends the process, so
 * returning means that the work was completed.
 */
#include "platform/StartupThread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace tival {
namespace {

struct Job {
  const std::function<void()>* work;
  std::string failure;
  bool failed = false;
};

void* runJob(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // An exception leaving a thread's start function would terminate the process, so it is stored as
  // text instead.
  try {
    (*job->work)();
  } catch (const std::exception& e) {
    job->failed = true;
    job->failure = e.what();
  } catch (...) {
    job->failed = true;
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

void runOnLargeStackThread(const std::function<void()>& work) {
  constexpr size_t STACK_BYTES = 8u * 1024u * 1024u;
  pthread_attr_t attr;
  pthread_t thread;
  Job job{&work, {}, false};
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, STACK_BYTES) != 0 ||
      pthread_create(&thread, &attr, runJob, &job) != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::abort();
  }
  pthread_attr_destroy(&attr);
  // The thread uses `job` and `work` by address; joining keeps both alive long enough and makes
  // its writes visible to the check below.
  pthread_join(thread, nullptr);
  if (job.failed) {
    std::fprintf(stderr, "creating the generated application context panicked: %s\n",
                 job.failure.c_str());
    std::exit(101);
  }
}

}  // namespace tival
