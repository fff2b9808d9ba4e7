#include "core/platform/ChildProcess.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace soramiru::platform {

#ifdef _WIN32
namespace {

// One job for the program's life, never closed: the system closes it when
// the program ends, and ends every process in it then.
HANDLE tiedJob()
{
    static const HANDLE job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (!j)
            return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
            CloseHandle(j);
            return HANDLE(nullptr);
        }
        return j;
    }();
    return job;
}

}  // namespace

bool startTied(QProcess &p, const QString &program, const QStringList &args)
{
    const HANDLE job = tiedJob();
    if (!job)
        return false;
    // Suspended until it is in the job, so not one instruction of it runs
    // untied. Qt keeps the process information until the process is gone.
    PROCESS_INFORMATION *info = nullptr;
    p.setCreateProcessArgumentsModifier([&info](QProcess::CreateProcessArguments *a) {
        a->flags |= CREATE_SUSPENDED;
        info = a->processInformation;
    });
    p.start(program, args);
    p.setCreateProcessArgumentsModifier({});
    if (!p.waitForStarted() || !info)
        return false;
    if (!AssignProcessToJobObject(job, info->hProcess) || ResumeThread(info->hThread) == DWORD(-1)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return true;
}

#else

bool startTied(QProcess &p, const QString &program, const QStringList &args)
{
    const pid_t parent = getpid();
    p.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the line above took effect.
        if (getppid() != parent)
            _exit(127);
    });
    p.start(program, args);
    p.setChildProcessModifier({});
    return p.waitForStarted();
}

#endif

}  // namespace soramiru::platform
