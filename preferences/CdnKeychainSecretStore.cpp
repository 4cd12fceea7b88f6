/*
 * Turns the keychain library's asynchronous jobs into blocking calls that read, write and remove
 * one secret. Each operation builds a job on its own stack, gives it the key, lets RunJob wait for
 * the end, and only then maps the job's error to a Result. No state is kept between calls.
 */
#include "preferences/CdnKeychainSecretStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <qt6keychain/keychain.h>

namespace zp {
inline namespace preferences {

namespace {

// Runs the job to its end or the time-out; false when it did not finish.
bool RunJob(QKeychain::Job& job) {
  // The job and the event loop both depend on the application object, so without one nothing is
  // started.
  if (!QCoreApplication::instance()) return false;
  // By default a job deletes itself once finished. These jobs are local variables of the callers,
  // which still read error() and the text afterwards, so that must be off before start().
  job.setAutoDelete(false);
  QEventLoop loop;
  bool finished = false;
  // The loop is the context object of the connection, so the connection ends when the loop is
  // destroyed. The lambda refers to local variables and cannot be called after RunJob returns.
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  // Also bound to the loop, so a timer still pending when the job ends early is dropped with it.
  // On a time-out only the loop quits; finished stays false, which is how the caller tells the two
  // endings apart.
  QTimer::singleShot(CdnKeychainSecretStore::kTimeoutMs, &loop, &QEventLoop::quit);
  job.start();
  // A job may finish inside start(), and a quit() sent before exec() has no effect, so entering
  // the loop then would wait out the full 10000 ms. While the loop runs, the thread's other events
  // are still handled, so other code can run before the call returns.
  if (!finished) loop.exec();
  return finished;
}

// Meaningful only after RunJob returned true. Every error other than a missing entry, such as a
// refused access, becomes kUnavailable, so callers cannot tell those causes apart.
CdnSecretStore::Result ResultOf(const QKeychain::Job& job) {
  switch (job.error()) {
    case QKeychain::NoError: return CdnSecretStore::Result::kOk;
    case QKeychain::EntryNotFound: return CdnSecretStore::Result::kNotFound;
    default: return CdnSecretStore::Result::kUnavailable;
  }
}

}  // namespace

// Defined here and not in the header, so with the usual Linux ABI the class's virtual table is
// emitted in this object file alone.
CdnKeychainSecretStore::~CdnKeychainSecretStore() = default;

// The secret argument is assigned only on kOk; on a missing entry or a failure it keeps what the
// caller had in it.
CdnSecretStore::Result CdnKeychainSecretStore::Read(const QString& service, const QString& key, QString& secret) {
  QKeychain::ReadPasswordJob job(service);
  job.setKey(key);
  if (!RunJob(job)) return Result::kUnavailable;
  const Result result = ResultOf(job);
  if (result == Result::kOk) secret = job.textData();
  return result;
}

// A kUnavailable from a time-out means that no answer came in time, not that nothing was stored.
CdnSecretStore::Result CdnKeychainSecretStore::Write(const QString& service, const QString& key,
                                                     const QString& secret) {
  QKeychain::WritePasswordJob job(service);
  job.setKey(key);
  job.setTextData(secret);
  if (!RunJob(job)) return Result::kUnavailable;
  return ResultOf(job);
}

CdnSecretStore::Result CdnKeychainSecretStore::Remove(const QString& service, const QString& key) {
  QKeychain::DeletePasswordJob job(service);
  job.setKey(key);
  if (!RunJob(job)) return Result::kUnavailable;
  const Result result = ResultOf(job);
  // An entry that is already absent is the state the caller wants, so removing the same key twice
  // gives kOk both times.
  return result == Result::kNotFound ? Result::kOk : result;
}

}  // namespace preferences
}  // namespace zp
