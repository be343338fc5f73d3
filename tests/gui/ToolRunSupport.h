// Command-line tools (sox, metaflac, xmllint, xdotool, ...) run to their end
// by posix_spawn: QProcess forks, copying the page tables of the whole test
// process, which under the sanitizers took a third of a second a run.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

struct clToolRun
{
    int iExitCode = -1;   // -1: it did not start, end within the time or exit normally
    std::string strOut;   // its standard output (and error, when merged)
    std::string strErr;   // its standard error, when not merged
};

// Runs strProgram (searched on PATH) with Args, waiting up to iTimeoutMs for it
// to end (then killing it); with bMerge its error output goes to strOut.
inline clToolRun spawnTool(const QString &strProgram, const QStringList &Args, int iTimeoutMs, bool bMerge = false)
{
    clToolRun Run;
    std::vector<std::string> Words{strProgram.toStdString()};
    for (const QString &strArg : Args)
        Words.push_back(strArg.toStdString());
    std::vector<char *> Argv;
    for (std::string &strWord : Words)
        Argv.push_back(strWord.data());
    Argv.push_back(nullptr);

    int iOut[2], iErr[2];
    if (pipe2(iOut, O_CLOEXEC) != 0)
        return Run;
    if (pipe2(iErr, O_CLOEXEC) != 0)
    {
        close(iOut[0]);
        close(iOut[1]);
        return Run;
    }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, iOut[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, bMerge ? iOut[1] : iErr[1], STDERR_FILENO);
    pid_t Pid = -1;
    const int iSpawn = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    close(iOut[1]);
    close(iErr[1]);

    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    pollfd Fds[2] = {{iOut[0], POLLIN, 0}, {iErr[0], POLLIN, 0}};
    std::string *pTexts[2] = {&Run.strOut, &Run.strErr};
    bool bInTime = true;
    while (iSpawn == 0 && (Fds[0].fd >= 0 || Fds[1].fd >= 0))
    {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0)
        {
            bInTime = false;
            break;
        }
        if (poll(Fds, 2, int(Left.count())) < 0)
            continue;
        for (int i = 0; i < 2; ++i)
        {
            if (Fds[i].fd < 0 || Fds[i].revents == 0)
                continue;
            char cBuffer[4096];
            const ssize_t iRead = read(Fds[i].fd, cBuffer, sizeof cBuffer);
            if (iRead > 0)
                pTexts[i]->append(cBuffer, size_t(iRead));
            else if (iRead == 0 || errno != EINTR)
                Fds[i].fd = -1;
        }
    }
    close(iOut[0]);
    close(iErr[0]);
    if (iSpawn != 0)
        return Run;
    if (!bInTime)
        kill(Pid, SIGKILL);
    int iStatus = 0;
    while (waitpid(Pid, &iStatus, 0) < 0 && errno == EINTR)
        ;
    if (bInTime && WIFEXITED(iStatus))
        Run.iExitCode = WEXITSTATUS(iStatus);
    return Run;
}

// The first channel of a file that sox reads, as doubles (full scale 1), by
// way of a raw file beside it; empty when sox fails.
inline std::vector<double> soxFirstChannel(const QString &strPath)
{
    const QString strRaw = strPath + QStringLiteral(".f64");
    std::vector<double> vecFirst;
    if (spawnTool(QStringLiteral("sox"),
                  {strPath, "-t", "raw", "-e", "floating-point", "-b", "64", strRaw, "remix", "1"}, 60000)
            .iExitCode != 0)
        return vecFirst;
    QFile Raw(strRaw);
    if (!Raw.open(QIODevice::ReadOnly))
        return vecFirst;
    const QByteArray Bytes = Raw.readAll();
    vecFirst.resize(size_t(Bytes.size()) / sizeof(double));
    std::memcpy(vecFirst.data(), Bytes.constData(), vecFirst.size() * sizeof(double));
    return vecFirst;
}
