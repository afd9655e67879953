#include "services/session_store.h"

#include <qt6keychain/keychain.h>

#include <QObject>
#include <QThread>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "core/thread_handover.h"

namespace korva::services {
namespace {

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QString error_text;
    QString text;
};

// QtKeychain queues its jobs through one executor object that keeps the affinity of the thread
// that first used it, and reports through signals that need a running event loop. Running every
// job on one long-lived thread of our own keeps executor and jobs together, so callers on any
// thread (workers, the window) simply wait for the answer.
QObject& keychain_context() {
    static QObject* context = [] {
        // Never destroyed: it must outlive every caller, including those running at exit.
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("credential-store"));
        thread->start();
        auto* object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return *context;
}

// Generous: an unlock prompt of the OS store may wait for the person at the keyboard.
constexpr auto STORE_ANSWER_TIME = std::chrono::seconds(120);

JobResult run_job(std::function<QKeychain::Job*()> make_job) {
    auto promise = std::make_shared<std::promise<JobResult>>();
    std::future<JobResult> answer = promise->get_future();
    QObject& context = keychain_context();
    auto job_start = [make_job = std::move(make_job), promise] {
        core::handed_over(promise.get());
        QKeychain::Job* job = make_job();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QString::fromLatin1(CREDENTIAL_ACCOUNT));
        QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* done) {
            JobResult result{done->error(), done->errorString(), {}};
            if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done)) result.text = reader->textData();
            promise->set_value(std::move(result));
        });
        job->start();
    };
    core::handing_over(promise.get());
    QMetaObject::invokeMethod(&context, std::move(job_start), Qt::QueuedConnection);
    if (answer.wait_for(STORE_ANSWER_TIME) != std::future_status::ready)
        throw CredentialStoreError("Credential store did not answer");
    return answer.get();
}

[[noreturn]] void fail(const JobResult& result) {
    throw CredentialStoreError("Credential store is unavailable: " + result.error_text.toStdString());
}

QString service_name() {
    return QString::fromLatin1(CREDENTIAL_SERVICE);
}

}  // namespace

std::optional<std::string> KeychainSessionStore::read() {
    JobResult result = run_job([] { return new QKeychain::ReadPasswordJob(service_name()); });
    if (result.error == QKeychain::EntryNotFound) return std::nullopt;
    if (result.error != QKeychain::NoError) fail(result);
    return result.text.toStdString();
}

void KeychainSessionStore::write(const std::string& token) {
    QString secret = QString::fromStdString(token);
    JobResult result = run_job([secret] {
        auto* job = new QKeychain::WritePasswordJob(service_name());
        job->setTextData(secret);
        return job;
    });
    if (result.error != QKeychain::NoError) fail(result);
}

void KeychainSessionStore::remove() {
    JobResult result = run_job([] { return new QKeychain::DeletePasswordJob(service_name()); });
    if (result.error != QKeychain::NoError && result.error != QKeychain::EntryNotFound) fail(result);
}

}  // namespace korva::services
