#pragma once
// Runs a program of ours with arguments, as a shell would, and keeps what it
// said: its exit status, stdout and stderr. Tests of command lines use it.

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ProgramRun
{
    int iStatus = -1; // the exit status; -1 when it did not end in time (it is then killed)
    std::string sOut, sErr;
};

namespace runprogram
{

inline std::string Slurp(const std::string& sPath)
{
    std::ifstream in(sPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Starts the program in sWorkDir with stdout and stderr going to files named
// after sLog; returns its pid, or -1.
inline pid_t Start(const std::vector<std::string>& args, const std::string& sWorkDir,
                   const std::string& sLog)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Ends with the test, even when the test is killed for taking too long.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fdIn = open("/dev/null", O_RDONLY);
    const int fdOut = open((sLog + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fdErr = open((sLog + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fdIn < 0 || fdOut < 0 || fdErr < 0 || chdir(sWorkDir.c_str()) != 0)
        _exit(126);
    dup2(fdIn, 0);
    dup2(fdOut, 1);
    dup2(fdErr, 2);
    std::vector<char*> argv;
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// The exit status of pid, waiting up to fSeconds; -1 (and killed) past that.
inline int Wait(pid_t pid, double fSeconds)
{
    const double fEnd = Now() + fSeconds;
    for (;;)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Now() > fEnd)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        usleep(10000);
    }
}

} // namespace runprogram

// args[0] is the program: a path, or a name looked up in PATH. The log files go to sWorkDir.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& sWorkDir,
                             double fSeconds = 60.0)
{
    const std::string sLog = sWorkDir + "/run";
    ProgramRun run;
    const pid_t pid = runprogram::Start(args, sWorkDir, sLog);
    if (pid < 0)
        return run;
    run.iStatus = runprogram::Wait(pid, fSeconds);
    run.sOut = runprogram::Slurp(sLog + ".out");
    run.sErr = runprogram::Slurp(sLog + ".err");
    return run;
}
