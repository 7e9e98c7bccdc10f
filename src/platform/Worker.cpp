#include "platform/Worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <vector>

struct Job {
  const JobKind *kind;
  void *data;
  std::atomic<double> progress{NAN};
  std::atomic<bool> cancelled{false};
  // The rest is guarded by jobsLock.
  int holds = 0;             // the owner, the thread and each update on its way
  bool dropped = false;      // the owner has let go
  bool running = false;      // the work function runs
  bool finished = false;     // the work function has returned
  bool updatePosted = false; // an update is on its way to the window's thread
  int result = 0;
};

namespace {

// Never destroyed: a job nobody waits for may still end while the program
// does.
std::mutex &jobsLock = *new std::mutex;
std::condition_variable &jobsChanged = *new std::condition_variable;
std::vector<Job *> &jobs = *new std::vector<Job *>; // every job not yet freed
typedef void (*Poster)(void (*run)(void *), void (*discard)(void *), void *arg);
std::atomic<Poster> poster{nullptr};

// Lets go of one hold; the last frees the job and its data.
void releaseJob(Job *job) {
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    if (--job->holds > 0) return;
    jobs.erase(std::find(jobs.begin(), jobs.end(), job));
  }
  jobsChanged.notify_all();
  if (job->kind->freeData) job->kind->freeData(job->data);
  delete job;
}

void deliverUpdate(void *arg) {
  Job *job = static_cast<Job *>(arg);
  bool run;
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    job->updatePosted = false;
    run = !job->dropped && job->kind->update;
  }
  if (run) job->kind->update(job);
  releaseJob(job);
}

void discardUpdate(void *arg) {
  Job *job = static_cast<Job *>(arg);
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    job->updatePosted = false;
  }
  releaseJob(job);
}

// With jobsLock held: marks an update as on its way unless one is, or the
// job has been dropped. True when the caller must post it.
bool claimUpdate(Job *job) {
  if (job->dropped || job->updatePosted || !job->kind->update) return false;
  job->updatePosted = true;
  job->holds++;
  return true;
}

// Posts a claimed update; without a poster it runs here and now.
void sendUpdate(Job *job) {
  Poster post = poster.load();
  if (post)
    post(deliverUpdate, discardUpdate, job);
  else
    deliverUpdate(job);
}

void *runJob(void *arg) {
  Job *job = static_cast<Job *>(arg);
  char name[16];
  std::snprintf(name, sizeof name, "%s", job->kind->name ? job->kind->name : "job");
  pthread_setname_np(pthread_self(), name);
  int result = job->kind->work(job);
  bool post;
  {
    // Finished and the last update claimed at once, so that the job never
    // looks idle in between.
    std::lock_guard<std::mutex> hold(jobsLock);
    job->result = result;
    job->finished = true;
    job->running = false;
    post = claimUpdate(job);
  }
  jobsChanged.notify_all();
  if (post) sendUpdate(job);
  releaseJob(job);
  return nullptr;
}

bool isPending(const Job *job) {
  return !job->kind->detached && (job->running || job->updatePosted);
}

} // namespace

Job *startJob(const JobKind *kind, void *data) {
  if (!kind || !kind->work) return nullptr;
  Job *job = new (std::nothrow) Job();
  if (!job) return nullptr;
  job->kind = kind;
  job->data = data;
  job->holds = 2; // the owner and the thread
  job->running = true;
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    jobs.push_back(job);
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, runJob, job);
  pthread_attr_destroy(&attr);
  if (rc == 0) return job;
  std::printf("startJob could not start a thread for '%s' (%s)\n", kind->name, std::strerror(rc));
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    jobs.erase(std::find(jobs.begin(), jobs.end(), job));
  }
  jobsChanged.notify_all();
  delete job;
  return nullptr;
}

void *getJobData(const Job *job) {
  return job ? job->data : nullptr;
}

std::atomic<double> *getJobProgress(Job *job) {
  return job ? &job->progress : nullptr;
}

void postJobUpdate(Job *job) {
  if (!job) return;
  bool post;
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    post = claimUpdate(job);
  }
  if (post) sendUpdate(job);
}

void cancelJob(Job *job) {
  if (job) job->cancelled.store(true);
}

bool isJobCancelled(const Job *job) {
  return !job || job->cancelled.load();
}

bool isJobFinished(const Job *job) {
  if (!job) return false;
  std::lock_guard<std::mutex> hold(jobsLock);
  return job->finished;
}

int getJobResult(const Job *job) {
  if (!job) return 0;
  std::lock_guard<std::mutex> hold(jobsLock);
  return job->result;
}

int waitJob(Job *job, int milliseconds) {
  if (!job) return -2;
  std::unique_lock<std::mutex> hold(jobsLock);
  bool done = jobsChanged.wait_for(hold, std::chrono::milliseconds(std::max(0, milliseconds)),
                                   [job]() { return job->finished; });
  return done ? 0 : 1;
}

void dropJob(Job *job) {
  if (!job) return;
  job->cancelled.store(true);
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    job->dropped = true;
  }
  releaseJob(job);
}

int countPendingJobs() {
  std::lock_guard<std::mutex> hold(jobsLock);
  return static_cast<int>(std::count_if(jobs.begin(), jobs.end(), isPending));
}

void cancelAllJobs() {
  std::lock_guard<std::mutex> hold(jobsLock);
  for (Job *job : jobs)
    if (!job->kind->detached) job->cancelled.store(true);
}

int waitAllJobs(int milliseconds) {
  auto none = []() {
    return std::none_of(jobs.begin(), jobs.end(),
                        [](const Job *j) { return !j->kind->detached && j->running; });
  };
  std::unique_lock<std::mutex> hold(jobsLock);
  return jobsChanged.wait_for(hold, std::chrono::milliseconds(std::max(0, milliseconds)), none) ? 0
                                                                                                : 1;
}

void setJobPoster(void (*post)(void (*run)(void *), void (*discard)(void *), void *arg)) {
  poster.store(post);
}
