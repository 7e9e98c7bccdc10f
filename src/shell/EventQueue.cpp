#include "shell/EventQueue.h"

#include "platform/Worker.h"

#include <QCoreApplication>

#include <atomic>
#include <memory>

static std::atomic<int> queuedMessages{0};

namespace {

// One update on its way: run on the user-interface thread, or discarded
// when the queue is destroyed first (the program ends). The queued call
// alone holds it once posted, so that it ends with the call, on the
// user-interface thread, and not on the poster's.
struct Delivery {
  void (*run)(void *) = nullptr;
  void (*discard)(void *) = nullptr;
  void *arg = nullptr;
  bool done = false;
  ~Delivery() {
    if (!done && discard) discard(arg);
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
        delivery->done = true;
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
