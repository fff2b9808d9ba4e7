#include "support/OtherWorkstation.h"

#include "core/AppError.h"
#include "core/db/Query.h"

#include <QDeadlineTimer>
#include <QSqlDriver>

#include <sqlite3.h>

#include <chrono>

namespace soramiru::test {

namespace {

// SQLite's own wait for a writer, as the 15 s busy timeout of the program
// would wait, telling the test that it waits.
int noteBusy(void *flag, int attempts)
{
    static_cast<std::atomic<bool> *>(flag)->store(true);
    sqlite3_sleep(1);
    return attempts < 15000 ? 1 : 0;
}

}  // namespace

OtherWorkstation::OtherWorkstation(const ScratchDatabase &scratch, std::function<void(Database &)> work)
{
    thread_ = std::thread([this, &scratch, work = std::move(work)] {
        try {
            // Opened, used and closed on this thread, as Qt's connections must be.
            auto db = scratch.openAnother();
            if (db->kind() == EngineKind::PostgreSQL) {
                pid_ = Query(*db, QStringLiteral("SELECT pg_backend_pid()")).scalar().toLongLong();
            } else {
                const QVariant handle = db->handle().driver()->handle();
                if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
                    sqlite3_busy_handler(*static_cast<sqlite3 *const *>(handle.data()), noteBusy, &busy_);
            }
            connected_ = true;
            work(*db);
        } catch (const AppError &e) {
            std::lock_guard lock(mutex_);
            error_ = e.message().isEmpty() ? QStringLiteral("(an error without text)") : e.message();
        } catch (const std::exception &e) {
            std::lock_guard lock(mutex_);
            error_ = QString::fromUtf8(e.what());
        }
        done_ = true;
    });
}

OtherWorkstation::~OtherWorkstation()
{
    // A thread still joinable at its end ends the whole binary.
    if (thread_.joinable())
        thread_.join();
}

bool OtherWorkstation::waitUntilBlocked(Database &observer)
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && !done_) {
        if (connected_) {
            if (observer.kind() == EngineKind::SQLite) {
                if (busy_)
                    return true;
            } else {
                Query q(observer, QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE pid = :PM1 AND NOT granted"));
                if (q.bind(QStringLiteral("PM1"), pid_.load()).scalar().toLongLong() > 0)
                    return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

QString OtherWorkstation::finish()
{
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace soramiru::test
