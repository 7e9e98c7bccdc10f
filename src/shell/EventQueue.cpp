#include "shell/EventQueue.h"

#include "platform/Worker.h"

#include <QCoreApplication>

#include <atomic>
#include <memory>

static std::atomic<int> queuedMessages{0};

namespace {

// One update on its way: run on the user-interface thread, or discarded
// when the queue is destroyed first (the program ends). The queued call
// alone holds it, so that it ends where the call ends, never on the
// poster's thread.
struct Delivery {
  void (*run)(void *) = nullptr;
  void (*discard)(void *) = nullptr;
  void *arg = nullptr;
  std::atomic<bool> done{false};
  ~Delivery() {
    if (!done.load() && discard) discard(arg);
  }
};

void postToQueue(void (*run)(void *), void (*discard)(void *), void *arg) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) {
    discard(arg);
    return;
  }
  auto delivery = std::make_shared<Delivery>();
  delivery->run = run;
  delivery->discard = discard;
  delivery->arg = arg;
  QMetaObject::invokeMethod(
      app,
      [delivery = std::move(delivery)]() {
        delivery->done.store(true);
        delivery->run(delivery->arg);
      },
      Qt::QueuedConnection);
}

// A queued call, counted until it has run or been dropped with its context.
struct CountedCall {
  std::function<void()> call;
  CountedCall() { noteQueuedMessage(1); }
  ~CountedCall() { noteQueuedMessage(-1); }
};

} // namespace

void postToUserThread(QObject *context, std::function<void()> call) {
  if (!context) return;
  auto counted = std::make_shared<CountedCall>();
  counted->call = std::move(call);
  QMetaObject::invokeMethod(
      context, [counted = std::move(counted)]() { counted->call(); }, Qt::QueuedConnection);
}

void installJobPoster() {
  setJobPoster(postToQueue);
}

int countQueuedMessages() {
  return queuedMessages.load();
}

void noteQueuedMessage(int change) {
  queuedMessages.fetch_add(change);
}
